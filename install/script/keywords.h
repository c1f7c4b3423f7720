// The script language's tokens: the keyword codes with their table, and the
// operators.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

// The end of input, passed on unchanged by every layer.
constexpr int16_t END = -1;

// Token codes: a keyword's position in the keyword table (1-116), 0 for an
// invalid keyword or a character that starts no token, the operators from
// 292, and END.
enum Token : int16_t {
    // Besides an unknown "@" word, get_token returns this for a "!", "=" or "[" that is not
    // followed by "=". The offending text stays in the reader's token_text, which get_str passes
    // to its syntax error.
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
    // Digits belong to a keyword, so get_token reads "@OUT0K" whole and compares lengths before
    // text. "@OUT" (4 characters) therefore never matches the start of a longer name such as this
    // one.
    TK_OUT0K = 22,
    TK_OUT128K = 23,
    TK_OUT360K = 24,
    TK_OUT512K = 25,
    TK_OUT720K = 26,
    // get_token handles this apart from the other keywords, because the second "@" is neither
    // letter nor digit: the token ends right there. In a quoted string it yields one "@", so
    // "@@NAME" gives the text "@NAME", not the project's name.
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
    // Returned for a word that starts with a letter; the word itself is in token_text. It runs to
    // the next blank or to 100 characters, so "abc)" is one word, parenthesis included.
    TK_STRING = 44,
    // The value is in the reader's number field, and token_text is left empty.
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
    // What makes a value keyword is the table's KEYWORD_VALUE, not the code's range: 103 and 104
    // lie in the middle of this run and are plain. Each value keyword also needs a case in
    // probe_value, whose default ends in a fatal error.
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
    // This code and the next two take an argument, which probe_value reads from the same reader: a
    // quoted string here, a drive letter or @OUTDRIVE for the others. The script position has
    // moved past the argument when the value comes back.
    TK_EXISTS = 112,
    TK_DISKSIZE = 113,
    TK_DISKFREE = 114,
    TK_NDP = 115,
    // The ValueKeywords test expects the value keywords to end here, so a new one at 117 needs the
    // test's upper bound moved too.
    TK_REMOVABLE = 116,
    TK_DIV = 292,    // "/"
    TK_MUL = 293,    // "*"
    TK_PLUS = 295,   // "+"
    // Numbers carry no sign: "-5" arrives as this token followed by TK_NUMBER.
    TK_MINUS = 296,  // "-"
    TK_GT = 297,     // ">"
    TK_LT = 298,     // "<"
    // The two characters must touch. In "> =" the blank is pushed back and TK_GT is returned, and
    // the "=" is then read as a token of its own.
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
    // Stands for the quote alone; what follows is still unread. Asking get_token for the rest of
    // 'V' would give the word V' with the closing quote in it, so the quoted character has to be
    // read as a character.
    TK_QUOTE = 311,  // "'"
    // Same value as END, so a result of get_token can be compared with either name.
    TK_END = END,
};

// KEYWORD_NONE entries hold their position in the table, which keeps the later codes in step, but
// get_token skips them when it matches a word.
enum KeywordClass : uint8_t { KEYWORD_PLAIN, KEYWORD_VALUE, KEYWORD_NONE };

// The text must be in capitals: get_token raises the script's letters before comparing, so
// "@outdrive" finds "@OUTDRIVE", while a small letter in the table would never match.
struct Keyword {
    Token code;
    const char* text;
    // Counts the "@" but not the closing null: 4 for "@CLS".
    uint8_t length;
    KeywordClass kind; // KEYWORD_VALUE: a system probe, printed in displayed text

    // Being constexpr, it lets the table be built and checked at compile time, and taking the
    // length from the name keeps the two in agreement.
    constexpr Keyword(Token token, const char* name, KeywordClass keyword_class)
        : code(token), text(name),
          length(static_cast<uint8_t>(std::char_traits<char>::length(name))), kind(keyword_class) {}
};

// The keyword table; the code of an entry is its position, so index 0 holds
// code 1. A new keyword takes the next free code in Token and its line here.
inline constexpr Keyword keywords[] = {
    {TK_CLS, "@CLS", KEYWORD_PLAIN},
    {TK_CRC, "@CRC", KEYWORD_PLAIN},
    {TK_DEFINEDISK, "@DEFINEDISK", KEYWORD_PLAIN},
    {TK_DEFINEPROJECT, "@DEFINEPROJECT", KEYWORD_PLAIN},
    {TK_DESC, "@DESC", KEYWORD_PLAIN},
    {TK_ENDDISK, "@ENDDISK", KEYWORD_PLAIN},
    {TK_ENDGROUPS, "@ENDGROUPS", KEYWORD_PLAIN},
    {TK_ENDOUTDRIVE, "@ENDOUTDRIVE", KEYWORD_PLAIN},
    {TK_ENDPROJECT, "@ENDPROJECT", KEYWORD_PLAIN},
    {TK_ENDSUBDIR, "@ENDSUBDIR", KEYWORD_PLAIN},
    {TK_ENDFINISH, "@ENDFINISH", KEYWORD_PLAIN},
    {TK_ENDWELCOME, "@ENDWELCOME", KEYWORD_PLAIN},
    {TK_FILE, "@FILE", KEYWORD_PLAIN},
    {TK_GETGROUPS, "@GETGROUPS", KEYWORD_PLAIN},
    {TK_GETOUTDRIVE, "@GETOUTDRIVE", KEYWORD_PLAIN},
    {TK_GETSUBDIR, "@GETSUBDIR", KEYWORD_PLAIN},
    {TK_GROUP, "@GROUP", KEYWORD_PLAIN},
    {TK_LABEL, "@LABEL", KEYWORD_PLAIN},
    {TK_INDRIVE, "@INDRIVE", KEYWORD_PLAIN},
    {TK_NAME, "@NAME", KEYWORD_PLAIN},
    {TK_OUT, "@OUT", KEYWORD_PLAIN},
    {TK_OUT0K, "@OUT0K", KEYWORD_PLAIN},
    {TK_OUT128K, "@OUT128K", KEYWORD_PLAIN},
    {TK_OUT360K, "@OUT360K", KEYWORD_PLAIN},
    {TK_OUT512K, "@OUT512K", KEYWORD_PLAIN},
    {TK_OUT720K, "@OUT720K", KEYWORD_PLAIN},
    {TK_ATAT, "@@", KEYWORD_PLAIN},
    {TK_OUT1M, "@OUT1M", KEYWORD_PLAIN},
    {TK_OUT1440K, "@OUT1440K", KEYWORD_PLAIN},
    {TK_OUT5M, "@OUT5M", KEYWORD_PLAIN},
    {TK_OUT10M, "@OUT10M", KEYWORD_PLAIN},
    {TK_OUT20M, "@OUT20M", KEYWORD_PLAIN},
    {TK_OUT30M, "@OUT30M", KEYWORD_PLAIN},
    {TK_OUTDRIVE, "@OUTDRIVE", KEYWORD_PLAIN},
    {TK_PAUSE, "@PAUSE", KEYWORD_PLAIN},
    {TK_PROMPT, "@PROMPT", KEYWORD_PLAIN},
    {TK_SELECT, "@SELECT", KEYWORD_PLAIN},
    {TK_SET, "@SET", KEYWORD_PLAIN},
    {TK_SUBDIR, "@SUBDIR", KEYWORD_PLAIN},
    {TK_FINISH, "@FINISH", KEYWORD_PLAIN},
    {TK_SYSTEM, "@SYSTEM", KEYWORD_PLAIN},
    {TK_VERSION, "@VERSION", KEYWORD_PLAIN},
    {TK_WELCOME, "@WELCOME", KEYWORD_PLAIN},
    {TK_STRING, "STRING", KEYWORD_NONE}, // not a keyword: the code of a bare word / a number
    {TK_NUMBER, "NUMBER", KEYWORD_NONE}, // not a keyword: the code of a bare word / a number
    {TK_SIZE, "@SIZE", KEYWORD_PLAIN},
    {TK_MACRO, "@MACRO", KEYWORD_PLAIN},
    {TK_SETMACRO, "@SETMACRO", KEYWORD_PLAIN},
    {TK_APPENDTO, "@APPENDTO", KEYWORD_PLAIN},
    {TK_DECOMPRESS, "@DECOMPRESS", KEYWORD_PLAIN},
    {TK_GETENV, "@GETENV", KEYWORD_PLAIN},
    {TK_EXECUTE, "@EXECUTE", KEYWORD_PLAIN},
    {TK_VERIFY, "@VERIFY", KEYWORD_PLAIN},
    {TK_BEGINLIB, "@BEGINLIB", KEYWORD_PLAIN},
    {TK_ENDLIB, "@ENDLIB", KEYWORD_PLAIN},
    {TK_OUTABS, "@OUTABS", KEYWORD_PLAIN},
    {TK_REQUIRES, "@REQUIRES", KEYWORD_PLAIN},
    {TK_CHDIR, "@CHDIR", KEYWORD_PLAIN},
    {TK_CHDRIVE, "@CHDRIVE", KEYWORD_PLAIN},
    {TK_GETOPTION, "@GETOPTION", KEYWORD_PLAIN},
    {TK_OPTION, "@OPTION", KEYWORD_PLAIN},
    {TK_ENDOPTION, "@ENDOPTION", KEYWORD_PLAIN},
    {TK_OUTDRIVE2, "@OUTDRIVE2", KEYWORD_PLAIN},
    {TK_REQUIRES2, "@REQUIRES2", KEYWORD_PLAIN},
    {TK_SCRIPTSIZE, "@SCRIPTSIZE", KEYWORD_PLAIN},
    {TK_PATH, "@PATH", KEYWORD_PLAIN},
    {TK_FILES, "@FILES", KEYWORD_PLAIN},
    {TK_BUFFERS, "@BUFFERS", KEYWORD_PLAIN},
    {TK_SHELL, "@SHELL", KEYWORD_PLAIN},
    {TK_LASTDRIVE, "@LASTDRIVE", KEYWORD_PLAIN},
    {TK_BREAK, "@BREAK", KEYWORD_PLAIN},
    {TK_STACKS, "@STACKS", KEYWORD_PLAIN},
    {TK_ON, "@ON", KEYWORD_PLAIN},
    {TK_OFF, "@OFF", KEYWORD_PLAIN},
    {TK_SETAUTOEXEC, "@SETAUTOEXEC", KEYWORD_PLAIN},
    {TK_ENDAUTOEXEC, "@ENDAUTOEXEC", KEYWORD_PLAIN},
    {TK_SETCONFIG, "@SETCONFIG", KEYWORD_PLAIN},
    {TK_ENDCONFIG, "@ENDCONFIG", KEYWORD_PLAIN},
    {TK_VERBATIM, "@VERBATIM", KEYWORD_PLAIN},
    {TK_DEVICE, "@DEVICE", KEYWORD_PLAIN},
    {TK_HARDDISK, "@HARDDISK", KEYWORD_PLAIN},
    {TK_OVERWRITE, "@OVERWRITE", KEYWORD_PLAIN},
    {TK_ASKOVERWRITE, "@ASKOVERWRITE", KEYWORD_PLAIN},
    {TK_DISKPROTO, "@DISKPROTO", KEYWORD_PLAIN},
    {TK_SCREENPROTO, "@SCREENPROTO", KEYWORD_PLAIN},
    {TK_TERSE, "@TERSE", KEYWORD_PLAIN},
    {TK_CHECKBOX, "@CHECKBOX", KEYWORD_PLAIN},
    {TK_IF, "@IF", KEYWORD_PLAIN},
    {TK_ELSEIF, "@ELSEIF", KEYWORD_PLAIN},
    {TK_ELSE, "@ELSE", KEYWORD_PLAIN},
    {TK_ENDIF, "@ENDIF", KEYWORD_PLAIN},
    {TK_CHECK, "@CHECK", KEYWORD_PLAIN},
    {TK_CHECKONE, "@CHECKONE", KEYWORD_PLAIN},
    {TK_OSMAJOR, "@OSMAJOR", KEYWORD_VALUE},
    {TK_OSMINOR, "@OSMINOR", KEYWORD_VALUE},
    {TK_NETBIOS, "@NETBIOS", KEYWORD_VALUE},
    {TK_CPU, "@CPU", KEYWORD_VALUE},
    {TK_KEYBOARD, "@KEYBOARD", KEYWORD_VALUE},
    {TK_EMMMAJOR, "@EMMMAJOR", KEYWORD_VALUE},
    {TK_EMMMINOR, "@EMMMINOR", KEYWORD_VALUE},
    {TK_EMMAVAIL, "@EMMAVAIL", KEYWORD_VALUE},
    {TK_EMMTOTAL, "@EMMTOTAL", KEYWORD_VALUE},
    {TK_NOOVERWRITE, "@NOOVERWRITE", KEYWORD_PLAIN},
    {TK_ABORT, "@ABORT", KEYWORD_PLAIN},
    {TK_RAMTOTAL, "@RAMTOTAL", KEYWORD_VALUE},
    {TK_ANSISYS, "@ANSISYS", KEYWORD_VALUE},
    {TK_VIDEOCARD, "@VIDEOCARD", KEYWORD_VALUE},
    {TK_VIDEOMODE, "@VIDEOMODE", KEYWORD_VALUE},
    {TK_VIDEORAM, "@VIDEORAM", KEYWORD_VALUE},
    {TK_VIDEOGRAPH, "@VIDEOGRAPH", KEYWORD_VALUE},
    {TK_VIDEOMONITOR, "@VIDEOMONITOR", KEYWORD_VALUE},
    {TK_EXISTS, "@EXISTS", KEYWORD_VALUE},
    {TK_DISKSIZE, "@DISKSIZE", KEYWORD_VALUE},
    {TK_DISKFREE, "@DISKFREE", KEYWORD_VALUE},
    {TK_NDP, "@NDP", KEYWORD_VALUE},
    {TK_REMOVABLE, "@REMOVABLE", KEYWORD_VALUE},
};

// Follows the table by itself, and bounds both the search in get_token and the code checks before
// keywords[code - 1] is read.
constexpr int keyword_count = static_cast<int>(std::size(keywords));

// Each entry sits at the position its code names, and every keyword fits a
// token's text.
constexpr bool keyword_table_in_code_order() {
    // get_token returns the matching index plus 1 and never looks at the code field, so an entry
    // out of place would be reported as another keyword. Index 26, for example, must hold TK_ATAT,
    // 27. The limit of 100 is the reader's max_word: a scanned word is cut there, "@" included, so
    // a longer keyword could not be matched.
    for (int i = 0; i < keyword_count; ++i)
        if (keywords[i].code != i + 1 || keywords[i].length == 0 || keywords[i].length > 100)
            return false;
    return true;
}
static_assert(keyword_table_in_code_order(), "a keyword is out of code order");
// Keywords and operators come back from get_token as plain numbers in one range. A table of 291
// entries still passes; with 292 the last keyword would have the same code as TK_DIV.
static_assert(keyword_count < TK_DIV, "the keyword codes run into the operators");
