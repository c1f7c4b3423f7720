#include "install/script/reader.h"

#include "install/dos.h"
#include "install/plan/plan.h"
#include "install/screen/chars.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <cstring>

namespace {

bool is_blank(int16_t c) {
    return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r');
}

constexpr size_t max_word = 100;

// A carriage return the reader added after a line feed of the file, as it
// stands on the push-back stack: it is no byte of the file.
constexpr int16_t added_return = 0x100 | '\r';
constexpr size_t max_string = 500;

// The reader's line for the syntax errors, as a signed 16-bit number.
char* copy_text(const char* text, size_t length, const char* caller) {
    auto* copy = static_cast<char*>(s_calloc(1, length + 1, caller));
    std::memcpy(copy, text, length);
    return copy;
}

// The disk went away under the script: ask, and read again on Retry.
void read_failure_prompt() {
    if (const char* text = doserror_text(nullptr))
        wputs(alert_win, "%s", text);
    wputs(alert_win, "Unable to access disk drive.");
    wputs(alert_win, nullptr);
    wputs(alert_win, "If you have removed or replaced the disk in this drive");
    wputs(alert_win, "when this operation was started, then please replace it.");
    wputs(alert_win, "Also, please make sure the disk drive door is shut.");
    wputs(alert_win, nullptr);
    retry_abort(alert_win);
}

// Reads a bare word into the token text; false when END ended it.
bool scan_word(Reader& r) {
    skip_blanks(r);
    size_t n = 0;
    bool at_end = false;
    for (;;) {
        int16_t c = getch(r);
        if (c == END || is_blank(c)) {
            unreadch(r, c);
            at_end = c == END;
            break;
        }
        if (n == max_word) {
            unreadch(r, c);
            break;
        }
        r.token_text[n++] = static_cast<char>(c);
    }
    r.token_text[n] = '\0';
    return !at_end;
}

bool is_fname_char(int16_t c) {
    static const char others[] = ".:\\/0123456789$&#@!%'`()-{}_";
    return is_letter(c) ||
           (c > 0 && c < 128 && std::strchr(others, static_cast<char>(c)) != nullptr);
}

} // namespace

const char* keyword_text(int code) {
    return code >= 1 && code <= keyword_count ? keywords[code - 1].text : nullptr;
}

void reader_open(Reader& r, int handle, int16_t line) {
    Project* values = r.project;
    r = Reader{};
    r.file = handle;
    r.line = line;
    r.project = values;
}

bool reader_seek(Reader& r, uint32_t offset) {
    // The position is unsigned; one beyond what a signed seek can reach fails
    // like any other seek that DOS refuses.
    if (dos_seek(r.file, static_cast<int32_t>(offset), DOS_SEEK_SET) < 0)
        return false;
    r.file_offset = offset;
    return true;
}

uint32_t reader_position(const Reader& r) {
    return r.file_offset - (r.length - r.position) - (r.pushed - r.pushed_added);
}

int16_t readch(Reader& r) {
    r.last_pushed_back = r.pushed > 0;
    r.last_added = false;
    if (r.last_pushed_back) {
        int16_t c = r.pushback[--r.pushed];
        if (c != added_return)
            return c;
        --r.pushed_added;
        r.last_added = true;
        return '\r';
    }
    if (r.position >= r.length) {
        int n;
        while ((n = dos_read(r.file, r.buffer, sizeof r.buffer)) < 0)
            read_failure_prompt();
        r.length = static_cast<uint16_t>(n);
        r.position = 0;
        r.file_offset += static_cast<uint32_t>(n);
        if (n == 0)
            return END;
    }
    uint8_t byte = r.buffer[r.position++];
    // A Ctrl-Z closing the data read so far ends the script; inside the data
    // it is an ordinary character.
    if (byte == 26 && r.position == r.length)
        return END;
    return byte;
}

namespace {

// Pushes one stack entry, the reader's own or a character read.
void push(Reader& r, int16_t entry) {
    if (r.pushed >= sizeof r.pushback / sizeof r.pushback[0])
        fatal("Internal error: push-back stack full: unreadch");
    if (entry == added_return)
        ++r.pushed_added;
    r.pushback[r.pushed++] = entry;
}

} // namespace

void unreadch(Reader& r, int16_t c) {
    // A line feed pushed back is read, and counted, once more.
    if (c == '\n')
        --r.line;
    push(r, c == '\r' && r.last_added ? added_return : c);
}

int16_t getch(Reader& r) {
    int16_t c = readch(r);
    if (c == END)
        return END;
    if (c == '\n') {
        // Counted whenever it is read: a scanner that pushes back the line
        // feed ending a word takes the count back with it, so a script with
        // bare line feeds counts as one with CR LF does.
        ++r.line;
        // Every line feed of the file is followed by a carriage return for
        // the text blocks that echo the script to the screen.
        if (!r.last_pushed_back)
            push(r, added_return);
        return c;
    }
    if (c == '/' && r.comments_removed) {
        int16_t next = readch(r);
        if (next != '*') {
            // Given back as the file had it: a line feed of the file still
            // gets its carriage return, and neither has been counted.
            if (next == '\n' && !r.last_pushed_back)
                push(r, added_return);
            push(r, next == '\r' && r.last_added ? added_return : next);
            return '/';
        }
        // The comment ends at the first "*/", however many asterisks lead to it.
        int16_t previous = 0;
        for (;;) {
            int16_t d = readch(r);
            if (d == END)
                syntax_expected(r.line, "*/");
            if (d == '\n')
                ++r.line;
            if (previous == '*' && d == '/')
                return ' ';
            previous = d;
        }
    }
    return c;
}

void skip_blanks(Reader& r) {
    int16_t c;
    do
        c = getch(r);
    while (c != END && is_blank(c));
    unreadch(r, c);
}

int16_t peek(Reader& r) {
    int16_t c = getch(r);
    unreadch(r, c);
    return c;
}

void expect(Reader& r, const char* literal) {
    skip_blanks(r);
    for (const char* p = literal; *p; ++p)
        if (getch(r) != static_cast<uint8_t>(*p))
            syntax_expected(r.line, literal);
}

uint16_t get_number(Reader& r) {
    skip_blanks(r);
    int16_t c = getch(r);
    if (!is_digit(c))
        syntax_expected(r.line, "a number");
    uint16_t value = 0;
    while (is_digit(c)) {
        value = static_cast<uint16_t>(value * 10 + (c - '0'));
        c = getch(r);
    }
    unreadch(r, c);
    return c == END ? 0 : value;
}

uint32_t get_size(Reader& r) {
    skip_blanks(r);
    int16_t c = getch(r);
    if (!is_digit(c))
        syntax_expected(r.line, "a number");
    uint32_t value = 0;
    for (;; c = getch(r)) {
        if (is_digit(c))
            value = value * 10 + static_cast<uint32_t>(c - '0');
        else if (c == 'K' || c == 'k')
            value *= 1024;
        else if (c == 'M' || c == 'm')
            value *= 1024000;
        else
            break;
    }
    unreadch(r, c);
    return c == END ? 0 : value;
}

char* get_text(Reader& r) {
    if (!scan_word(r))
        return nullptr;
    return copy_text(r.token_text, std::strlen(r.token_text), "get_text");
}

char* get_fname(Reader& r) {
    skip_blanks(r);
    char name[max_word + 1];
    size_t n = 0;
    int16_t c;
    while (n < max_word && (c = getch(r)) != END && is_fname_char(c))
        name[n++] = static_cast<char>(c);
    if (n < max_word) {
        unreadch(r, c);
        if (n == 0) {
            if (c == END)
                return nullptr;
            char what[2] = {static_cast<char>(c), 0};
            syntax_unexpected(r.line, what);
        }
    }
    return copy_text(name, n, "get_fname");
}

char* get_str(Reader& r) {
    skip_blanks(r);
    expect(r, "\"");
    char text[max_string + 1];
    size_t n = 0;
    auto append = [&](const char* s, size_t length) {
        if (n + length > max_string)
            fatal("String exceeds maximum length of 500 bytes: get_str");
        std::memcpy(text + n, s, length);
        n += length;
    };
    auto append_char = [&](char ch) { append(&ch, 1); };
    bool saved = r.comments_removed;
    r.comments_removed = true;
    for (;;) {
        int16_t c = getch(r);
        if (c == END) {
            r.comments_removed = saved;
            return nullptr;
        }
        if (c == '"')
            break;
        if (c == '\\') {
            int16_t e = getch(r);
            switch (e) {
            case 'b':
                append_char('\b');
                break;
            case 'n':
                append_char('\n');
                break;
            case 't':
                append_char('\t');
                break;
            case 'a':
                append_char('\a');
                break;
            case '"':
            case '\\':
            case '@':
                append_char(static_cast<char>(e));
                break;
            default:
                syntax_unexpected(r.line, "character following \\");
            }
            continue;
        }
        if (c != '@') {
            append_char(static_cast<char>(c));
            continue;
        }
        unreadch(r, c);
        int16_t token = get_token(r);
        const Project* p = r.project;
        auto defined = [&](const char* value) -> const char* {
            if (!value || !p)
                fatal("%s is not defined: get_str", keyword_text(token));
            return value;
        };
        auto letter = [&](char drive) {
            if (!p)
                fatal("%s is not defined: get_str", keyword_text(token));
            // A drive not chosen yet adds nothing.
            if (drive)
                append_char(drive);
        };
        switch (token) {
        case TK_INDRIVE:
            letter(p ? p->in_drive : 0);
            break;
        case TK_OUTDRIVE:
            letter(p ? p->out_drive : 0);
            break;
        case TK_NAME: {
            const char* v = defined(p ? p->name.get() : nullptr);
            append(v, std::strlen(v));
            break;
        }
        case TK_VERSION: {
            const char* v = defined(p ? p->version.get() : nullptr);
            append(v, std::strlen(v));
            break;
        }
        case TK_ATAT:
            append_char('@');
            break;
        case TK_SUBDIR: {
            const char* v = defined(p ? p->subdir.get() : nullptr);
            size_t length = std::strlen(v);
            if (length > 0 && v[length - 1] == '\\')
                --length; // without its trailing backslash
            // "C:\@SUBDIR\X" reads as "C:@SUBDIR\X": the subdirectory's
            // leading backslash stands in for the one before it.
            if (n >= 2 && text[n - 1] == '\\')
                --n;
            append(v, length);
            break;
        }
        case TK_INVALID:
            syntax_unexpected(r.line, r.token_text);
        default:
            append(r.token_text, std::strlen(r.token_text));
            break;
        }
    }
    r.comments_removed = saved;
    return copy_text(text, n, "get_str");
}

int16_t get_token(Reader& r) {
    if (r.token_pushed) {
        r.token_pushed = false;
        return r.pushed_token;
    }
    r.token_text[0] = '\0';
    skip_blanks(r);
    int16_t c = getch(r);
    if (c == END)
        return END;

    if (c == '@') {
        // Where the keyword ends, before the character after it is read: a
        // block that starts after @FINISH resumes there.
        auto mark_end = [&r] {
            r.token_end = reader_position(r);
            r.token_end_line = r.line;
        };
        size_t n = 0;
        r.token_text[n++] = '@';
        mark_end();
        int16_t d = getch(r);
        if (d == '@') {
            r.token_text[n++] = '@';
            mark_end();
        } else {
            while (n < max_word && (is_letter(d) || is_digit(d))) {
                r.token_text[n++] = upper_char(d);
                mark_end();
                d = getch(r);
            }
            unreadch(r, d);
        }
        r.token_text[n] = '\0';
        for (int i = 0; i < keyword_count; ++i)
            if (keywords[i].kind != KEYWORD_NONE && keywords[i].length == n &&
                std::memcmp(keywords[i].text, r.token_text, n) == 0)
                return static_cast<int16_t>(i + 1);
        return TK_INVALID;
    }
    if (is_digit(c)) {
        unreadch(r, c);
        r.number = get_number(r);
        return TK_NUMBER;
    }
    if (is_letter(c)) {
        unreadch(r, c);
        scan_word(r);
        return TK_STRING;
    }

    r.token_text[0] = static_cast<char>(c);
    r.token_text[1] = '\0';
    // A two-character operator takes its second character only when it fits.
    auto second = [&](char wanted) {
        int16_t d = getch(r);
        if (d == wanted) {
            r.token_text[1] = wanted;
            r.token_text[2] = '\0';
            return true;
        }
        unreadch(r, d);
        return false;
    };
    switch (c) {
    case '!':
        return second('=') ? TK_NE : TK_INVALID;
    case '=':
        return second('=') ? TK_EQ : TK_INVALID;
    case '[':
        return second('=') ? TK_IN : TK_INVALID;
    case '&':
        return second('&') ? TK_AND : TK_BITAND;
    case '|':
        return second('|') ? TK_OR : TK_BITOR;
    case '<':
        return second('=') ? TK_LE : TK_LT;
    case '>':
        return second('=') ? TK_GE : TK_GT;
    case '\'':
        return TK_QUOTE;
    case '(':
        return TK_LPAREN;
    case ')':
        return TK_RPAREN;
    case '*':
        return TK_MUL;
    case '+':
        return TK_PLUS;
    case '-':
        return TK_MINUS;
    case '/':
        return TK_DIV;
    case '^':
        return TK_BITXOR;
    default:
        return TK_INVALID;
    }
}

void unget_token(Reader& r, int16_t token) {
    if (r.token_pushed)
        fatal("diagnostic: unget_token");
    r.token_pushed = true;
    r.pushed_token = token;
}
