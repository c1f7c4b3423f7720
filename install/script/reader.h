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

// The reader's state (one instance).
struct Reader {
    int file;               // DOS handle of the open script, -1 for none
    uint8_t buffer[1024];   // last block read
    uint16_t length;        // bytes in the buffer
    uint16_t position;      // index of the next byte
    int16_t pushback[1500]; // characters pushed back; the top is read first
    uint16_t pushed;        // entries on the stack
    bool last_pushed_back;  // the last character readch gave came off the stack
    int16_t line;           // current line number
    bool comments_removed;  // getch reads a comment as one blank
    bool token_pushed;      // a token waits in pushed_token
    int16_t pushed_token;
    char token_text[101]; // text of the last token
    uint16_t number;      // value of the last number token
    Project* project;     // the values get_str substitutes, or none
};

extern Reader reader;

// Empties the buffer, the push-back stack and the pushed-back token; line 0.
void reset_reader();
// Reads from `handle` from now on (the caller sets the line).
void reader_attach(int handle);
// The file position of the next character the reader will return.
uint32_t reader_position();

int16_t readch();
void unreadch(int16_t c);
int16_t getch();
void skip_blanks();
int16_t peek();
void expect(const char* literal);
uint16_t get_number();
uint32_t get_size();
char* get_text();
char* get_fname();
char* get_str();
int16_t get_token();
void unget_token(int16_t token);
