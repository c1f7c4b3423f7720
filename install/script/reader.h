// The script reader: bytes with a read buffer and a push-back stack,
// characters with line counting and comment removal, scanners for numbers,
// words, file names and quoted strings, and tokens with one token of
// push-back. There is one reader; the compile pass, the finish pass and the
// boot-file editor use it in turn.
#pragma once

#include "install/script/keywords.h"

#include <cstdint>

// The keyword text of a code 1-116, or nullptr.
const char* keyword_text(int code);

struct Project;

// A reader over one file. `Reader r{};` reads nothing yet: an empty buffer
// and push-back stack, line 0, comments removed.
struct Reader {
    int file = -1;                 // DOS handle of the open file, -1 for none
    uint8_t buffer[1024] = {};     // last block read
    uint16_t length = 0;           // bytes in the buffer
    uint16_t position = 0;         // index of the next byte
    uint32_t file_offset = 0;      // file position just after the buffer's bytes
    int16_t pushback[1500] = {};   // characters pushed back; the top is read first
    uint16_t pushed = 0;           // entries on the stack
    uint16_t pushed_added = 0;     // of them, carriage returns the reader added
    bool last_pushed_back = false; // the last character readch gave came off the stack
    bool last_added = false;       // it was a carriage return the reader added
    int16_t line = 0;              // current line: 1 + the line feeds read and not pushed back
    bool comments_removed = true;  // getch reads a comment as one blank
    bool token_pushed = false;     // a token waits in pushed_token
    int16_t pushed_token = 0;
    char token_text[101] = {};  // text of the last token
    uint32_t token_end = 0;     // file position just after the last keyword token
    int16_t token_end_line = 0; // the line there
    uint16_t number = 0;        // value of the last number token
    Project* project = nullptr; // the values get_str substitutes, or none
    int open_blocks = 0;        // @IF blocks entered and not yet closed by @ENDIF
};

// Starts `r` afresh on the script `handle`, at its start and `line`, keeping
// the values it substitutes, and makes it the source of the syntax errors'
// line.
void reader_open(Reader& r, int handle, int16_t line);
// Moves the freshly opened reader to `offset` of its file; false when DOS
// refuses the seek.
[[nodiscard]] bool reader_seek(Reader& r, uint32_t offset);
// The file position of the next character the reader will return.
uint32_t reader_position(const Reader& r);

int16_t readch(Reader& r);
void unreadch(Reader& r, int16_t c);
int16_t getch(Reader& r);
void skip_blanks(Reader& r);
int16_t peek(Reader& r);
void expect(Reader& r, const char* literal);
uint16_t get_number(Reader& r);
uint32_t get_size(Reader& r);
char* get_text(Reader& r);
char* get_fname(Reader& r);
char* get_str(Reader& r);
int16_t get_token(Reader& r);
void unget_token(Reader& r, int16_t token);
