// PGN reader for the book builder and the table of opening lines.
#include "book/pgn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int PGN_LINE_SIZE = 4096;
const size_t TEXT_FIELD_SIZE = BOOK_MOVE_TEXT_MAX + 1;

inline bool sameText(const char* a, const char* b) { return strncmp(a, b, TEXT_FIELD_SIZE) == 0; }

// FNV-1a over the move text, started from the parent's index.
size_t lineSlotOf(uint32_t parent, const char* text, size_t mask) {
    uint64_t h = 0xCBF29CE484222325ull ^ (uint64_t(parent) * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < TEXT_FIELD_SIZE && text[i] != 0; i++) h = (h ^ uint8_t(text[i])) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29)) & mask;
}

void insertLineSlot(BookLineTable& table, size_t lineIndex) {
    const BookLine& line = table.lines[lineIndex];
    size_t mask = table.slotCount - 1;
    size_t slot = lineSlotOf(table.parents[lineIndex], line.moveText[line.moveCount - 1], mask);
    while (table.slots[slot] != 0) slot = (slot + 1) & mask;
    table.slots[slot] = uint32_t(lineIndex + 1);
}

// The line that extends `parent` by `text`: the parent is unique in the table, so
// it stands for all the earlier moves.
long findLine(const BookLineTable& table, uint32_t parent, const char* text) {
    if (table.slotCount == 0) return -1;
    size_t mask = table.slotCount - 1;
    for (size_t slot = lineSlotOf(parent, text, mask); table.slots[slot] != 0; slot = (slot + 1) & mask) {
        size_t index = table.slots[slot] - 1;
        const BookLine& line = table.lines[index];
        if (table.parents[index] == parent && sameText(line.moveText[line.moveCount - 1], text)) return long(index);
    }
    return -1;
}

bool reserveLine(BookLineTable& table) {
    if (table.count >= 0xFFFFFFFEu) return false;
    if (table.count == table.capacity) {
        size_t newCapacity = table.capacity ? table.capacity * 2 : 1024;
        void* lines = realloc(table.lines, newCapacity * sizeof(BookLine));
        if (lines == nullptr) return false;
        table.lines = static_cast<BookLine*>(lines);
        void* parents = realloc(table.parents, newCapacity * sizeof(uint32_t));
        if (parents == nullptr) return false;
        table.parents = static_cast<uint32_t*>(parents);
        table.capacity = newCapacity;
    }
    if ((table.count + 1) * 2 > table.slotCount) {
        size_t slotCount = table.slotCount ? table.slotCount * 2 : 2048;
        uint32_t* slots = static_cast<uint32_t*>(calloc(slotCount, sizeof(uint32_t)));
        if (slots == nullptr) return false;
        free(table.slots);
        table.slots = slots;
        table.slotCount = slotCount;
        for (size_t i = 0; i < table.count; i++) insertLineSlot(table, i);
    }
    return true;
}

// The PGN state machine; the states and sub-states are described at step().
enum PgnState { BetweenItems = 0, TagPair = 1, Variation = 2, Comment = 3, MoveText = 4, SkipGame = 5 };
enum MoveTextSubState { ExpectNumber = 0, WhiteMove = 1, BlackMove = 2, Annotation = 3 };

struct PgnReader {
    int depth;
    GameRecordSink sink;
    void* context;

    BookLine record;
    int halfMoves = 0;
    int state = BetweenItems;
    int subState = 0;
    int nesting = 0;
    int savedState = 0;
    int savedSubState = 0;
    bool annotationBeforeBlack = false;

    char token[PGN_LINE_SIZE];
    size_t tokenLength = 0;
    char tagName[64];

    PgnReader(int d, GameRecordSink s, void* c) : depth(d), sink(s), context(c) {
        clearRecord();
        tagName[0] = 0;
        token[0] = 0;
    }

    void clearRecord() {
        memset(&record, 0, sizeof(record));
        record.gameCount = 1;
    }

    void clearToken() {
        tokenLength = 0;
        token[0] = 0;
    }

    void addToToken(char c) {
        if (tokenLength + 1 < sizeof(token)) {
            token[tokenLength++] = c;
            token[tokenLength] = 0;
        }
    }

    void openNested(int nestedState) {
        if (nesting == 0) {
            savedState = state;
            savedSubState = subState;
        }
        nesting++;
        state = nestedState;
    }

    void closeNested() {
        if (nesting > 0) nesting--;
        if (nesting == 0) {
            state = savedState;
            subState = savedSubState;
        }
    }

    static bool isResult(const char* text) {
        return strcmp(text, "1-0") == 0 || strcmp(text, "0-1") == 0 || strcmp(text, "1/2-1/2") == 0 ||
               strcmp(text, "*") == 0;
    }

    // A result token ends the move text; a game shorter than the depth leaves nothing.
    void endGame() {
        halfMoves = 0;
        clearRecord();
        annotationBeforeBlack = false;
        subState = ExpectNumber;
        state = BetweenItems;
    }

    void takeMove() {
        if (halfMoves < depth) {
            memcpy(record.moveText[halfMoves], token, tokenLength < BOOK_MOVE_TEXT_MAX ? tokenLength : BOOK_MOVE_TEXT_MAX);
            record.moveText[halfMoves][BOOK_MOVE_TEXT_MAX] = 0;
            record.moveCount = uint32_t(halfMoves + 1);
        }
        halfMoves++;
        if (subState == WhiteMove) {
            subState = BlackMove;
        } else {
            subState = ExpectNumber;
            annotationBeforeBlack = false;
        }
        if (halfMoves == depth) {
            sink(record, context);
            clearRecord();
            // The next game starts afresh from its own first move.
            halfMoves = 0;
            subState = ExpectNumber;
            annotationBeforeBlack = false;
            state = SkipGame;
        }
    }

    void endMoveTextToken() {
        switch (subState) {
        case ExpectNumber:
            if (isResult(token)) endGame();
            break;
        case WhiteMove:
        case BlackMove:
            if (tokenLength == 0) break;
            if (isResult(token))
                endGame();
            else
                takeMove();
            break;
        default:  // the annotation is dropped
            subState = ExpectNumber;
            break;
        }
        clearToken();
    }

    void tagValueEnded() {
        if (strcmp(tagName, "Result") == 0) {
            // A game has one result: a second Result tag (headers of a game
            // without move text run into the next game's) replaces the first,
            // so that win shares never pass 100 %.
            record.whiteWins = record.blackWins = record.draws = 0;
            if (strcmp(token, "1-0") == 0)
                record.whiteWins++;
            else if (strcmp(token, "0-1") == 0)
                record.blackWins++;
            else if (strcmp(token, "1/2-1/2") == 0)
                record.draws++;
        }
    }

    void step(char c) {
        switch (state) {
        case BetweenItems:
            if (c == '[') {
                state = TagPair;
                subState = 0;
                clearToken();
            } else if (c == '{') {
                openNested(Comment);
            } else if (c == '(') {
                openNested(Variation);
            } else if (c >= '1' && c <= '9') {
                clearToken();
                addToToken(c);
                state = MoveText;
                subState = ExpectNumber;
            }
            break;

        case TagPair:  // sub-state 0: name, 1: inside the quoted value
            if (c == '"') {
                if (subState == 1) tagValueEnded();
                subState = subState == 0 ? 1 : 0;
                clearToken();
            } else if (c == ']') {
                state = BetweenItems;
                clearToken();
            } else if (c == ' ' && subState == 0) {
                size_t n = tokenLength < sizeof(tagName) - 1 ? tokenLength : sizeof(tagName) - 1;
                memcpy(tagName, token, n);
                tagName[n] = 0;
                clearToken();
            } else {
                addToToken(c);
            }
            break;

        case Variation:  // only parentheses count
            if (c == '(')
                nesting++;
            else if (c == ')')
                closeNested();
            break;

        case Comment:  // only braces count
            if (c == '{')
                nesting++;
            else if (c == '}')
                closeNested();
            break;

        case MoveText:
            if (c == '.') {
                // One dot or three after a move number: only the first changes anything.
                clearToken();
                if (subState == ExpectNumber) subState = annotationBeforeBlack ? BlackMove : WhiteMove;
            } else if (c == '$') {
                if (subState == BlackMove) annotationBeforeBlack = true;
                subState = Annotation;
            } else if (c == '{') {
                openNested(Comment);
            } else if (c == '(') {
                openNested(Variation);
            } else if (c == ' ' || c == '\r' || c == '\n') {
                endMoveTextToken();
            } else {
                addToToken(c);
            }
            break;

        default:
            break;
        }
    }

    void readLine(const char* line) {
        if (line[0] == 0 || line[0] == '\n' || (line[0] == '\r' && (line[1] == '\n' || line[1] == 0))) return;
        if (state == SkipGame) {
            if (line[0] != '[') return;
            // The bracket is read as part of the first tag name.
            state = TagPair;
            subState = 0;
        }
        clearToken();
        for (const char* p = line; *p != 0; p++) step(*p);
    }
};

void addToTable(const BookLine& record, void* context) {
    addGameLine(*static_cast<BookLineTable*>(context), record);
}

}  // namespace

BookLineTable::~BookLineTable() { clear(); }

void BookLineTable::clear() {
    free(lines);
    free(parents);
    free(slots);
    lines = nullptr;
    parents = nullptr;
    slots = nullptr;
    count = capacity = slotCount = 0;
    outOfMemory = false;
}

void addGameLine(BookLineTable& table, const BookLine& record) {
    uint32_t moveCount = record.moveCount < uint32_t(BOOK_LINE_MAX_MOVES) ? record.moveCount : BOOK_LINE_MAX_MOVES;
    uint32_t parent = NO_PARENT_LINE;
    for (uint32_t length = 1; length <= moveCount; length++) {
        const char* text = record.moveText[length - 1];
        long found = findLine(table, parent, text);
        if (found >= 0) {
            BookLine& line = table.lines[found];
            line.gameCount++;
            line.blackWins += record.blackWins;
            line.whiteWins += record.whiteWins;
            line.draws += record.draws;
            parent = uint32_t(found);
            continue;
        }
        if (!reserveLine(table)) {
            if (!table.outOfMemory) fputs("Book : out of memory\n", stderr);
            table.outOfMemory = true;
            return;
        }
        size_t index = table.count++;
        BookLine& line = table.lines[index];
        memset(&line, 0, sizeof(line));
        for (uint32_t i = 0; i < length; i++) {
            memcpy(line.moveText[i], record.moveText[i], BOOK_MOVE_TEXT_MAX);
            line.moveText[i][BOOK_MOVE_TEXT_MAX] = 0;
        }
        line.moveCount = length;
        line.gameCount = 1;
        line.blackWins = record.blackWins;
        line.whiteWins = record.whiteWins;
        line.draws = record.draws;
        table.parents[index] = parent;
        insertLineSlot(table, index);
        parent = uint32_t(index);
    }
}

int readPgnGames(const char* pgnPath, int depth, GameRecordSink sink, void* context) {
    if (depth > BOOK_LINE_MAX_MOVES) return 0;
    FILE* file = fopen(pgnPath, "rb");
    if (file == nullptr) return 0;
    PgnReader reader(depth, sink, context);
    char line[PGN_LINE_SIZE];
    while (fgets(line, sizeof(line), file) != nullptr) reader.readLine(line);
    fclose(file);
    return 1;
}

int readPgnLines(const char* pgnPath, int depth, BookLineTable& lineTable) {
    return readPgnGames(pgnPath, depth, addToTable, &lineTable);
}
