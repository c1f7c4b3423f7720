// The script reader: bytes with a read buffer and a push-back stack,
// characters with line counting and comment removal, scanners for numbers,
// words, file names and quoted strings, and tokens with one token of
// push-back. There is one reader; the compile pass, the finish pass and the
// boot-file editor use it in turn.
#pragma once

#include <cstdint>

// The end of input, passed on unchanged by every layer.
constexpr int16_t END = -1;

// Token codes: a keyword's position in the keyword table (1-116), 0 for an
// invalid keyword or a character that starts no token, the operators from
// 292, and END.
enum Token : int16_t {
    TK_INVALID = 0,
    TK_CLS = 1,
    TK_CRC = 2,
    TK_DEFINEDISK = 3,
    TK_DEFINEPROJECT = 4,
    TK_DESC = 5,
    TK_ENDDISK = 6,
    TK_ENDGROUPS = 7,
    TK_ENDOUTDRIVE = 8,
    TK_ENDPROJECT = 9,
    TK_ENDSUBDIR = 10,
    TK_ENDFINISH = 11,
    TK_ENDWELCOME = 12,
    TK_FILE = 13,
    TK_GETGROUPS = 14,
    TK_GETOUTDRIVE = 15,
    TK_GETSUBDIR = 16,
    TK_GROUP = 17,
    TK_LABEL = 18,
    TK_INDRIVE = 19,
    TK_NAME = 20,
    TK_OUT = 21,
    TK_OUT0K = 22,
    TK_OUT128K = 23,
    TK_OUT360K = 24,
    TK_OUT512K = 25,
    TK_OUT720K = 26,
    TK_ATAT = 27,
    TK_OUT1M = 28,
    TK_OUT1440K = 29,
    TK_OUT5M = 30,
    TK_OUT10M = 31,
    TK_OUT20M = 32,
    TK_OUT30M = 33,
    TK_OUTDRIVE = 34,
    TK_PAUSE = 35,
    TK_PROMPT = 36,
    TK_SELECT = 37,
    TK_SET = 38,
    TK_SUBDIR = 39,
    TK_FINISH = 40,
    TK_SYSTEM = 41,
    TK_VERSION = 42,
    TK_WELCOME = 43,
    TK_STRING = 44,
    TK_NUMBER = 45,
    TK_SIZE = 46,
    TK_MACRO = 47,
    TK_SETMACRO = 48,
    TK_APPENDTO = 49,
    TK_DECOMPRESS = 50,
    TK_GETENV = 51,
    TK_EXECUTE = 52,
    TK_VERIFY = 53,
    TK_BEGINLIB = 54,
    TK_ENDLIB = 55,
    TK_OUTABS = 56,
    TK_REQUIRES = 57,
    TK_CHDIR = 58,
    TK_CHDRIVE = 59,
    TK_GETOPTION = 60,
    TK_OPTION = 61,
    TK_ENDOPTION = 62,
    TK_OUTDRIVE2 = 63,
    TK_REQUIRES2 = 64,
    TK_SCRIPTSIZE = 65,
    TK_PATH = 66,
    TK_FILES = 67,
    TK_BUFFERS = 68,
    TK_SHELL = 69,
    TK_LASTDRIVE = 70,
    TK_BREAK = 71,
    TK_STACKS = 72,
    TK_ON = 73,
    TK_OFF = 74,
    TK_SETAUTOEXEC = 75,
    TK_ENDAUTOEXEC = 76,
    TK_SETCONFIG = 77,
    TK_ENDCONFIG = 78,
    TK_VERBATIM = 79,
    TK_DEVICE = 80,
    TK_HARDDISK = 81,
    TK_OVERWRITE = 82,
    TK_ASKOVERWRITE = 83,
    TK_DISKPROTO = 84,
    TK_SCREENPROTO = 85,
    TK_TERSE = 86,
    TK_CHECKBOX = 87,
    TK_IF = 88,
    TK_ELSEIF = 89,
    TK_ELSE = 90,
    TK_ENDIF = 91,
    TK_CHECK = 92,
    TK_CHECKONE = 93,
    TK_OSMAJOR = 94,
    TK_OSMINOR = 95,
    TK_NETBIOS = 96,
    TK_CPU = 97,
    TK_KEYBOARD = 98,
    TK_EMMMAJOR = 99,
    TK_EMMMINOR = 100,
    TK_EMMAVAIL = 101,
    TK_EMMTOTAL = 102,
    TK_NOOVERWRITE = 103,
    TK_ABORT = 104,
    TK_RAMTOTAL = 105,
    TK_ANSISYS = 106,
    TK_VIDEOCARD = 107,
    TK_VIDEOMODE = 108,
    TK_VIDEORAM = 109,
    TK_VIDEOGRAPH = 110,
    TK_VIDEOMONITOR = 111,
    TK_EXISTS = 112,
    TK_DISKSIZE = 113,
    TK_DISKFREE = 114,
    TK_NDP = 115,
    TK_REMOVABLE = 116,
    TK_DIV = 292,    // "/"
    TK_MUL = 293,    // "*"
    TK_PLUS = 295,   // "+"
    TK_MINUS = 296,  // "-"
    TK_GT = 297,     // ">"
    TK_LT = 298,     // "<"
    TK_GE = 299,     // ">="
    TK_LE = 300,     // "<="
    TK_NE = 301,     // "!="
    TK_EQ = 302,     // "=="
    TK_BITAND = 303, // "&"
    TK_BITXOR = 304, // "^"
    TK_BITOR = 305,  // "|"
    TK_AND = 306,    // "&&"
    TK_OR = 307,     // "||"
    TK_LPAREN = 308, // "("
    TK_RPAREN = 309, // ")"
    TK_IN = 310,     // "[="
    TK_QUOTE = 311,  // "'"
    TK_END = END,
};

enum KeywordClass : uint8_t { KEYWORD_PLAIN, KEYWORD_VALUE, KEYWORD_NONE };

struct Keyword {
    const char* text;
    uint8_t length;
    KeywordClass kind; // KEYWORD_VALUE: a system probe, printed in displayed text
};

constexpr int keyword_count = 116;
// Index 0 holds code 1.
extern const Keyword keywords[keyword_count];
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
