/*
 * Reads the disk blocks of the script into the plan: each block becomes a DiskDef at the end of
 * the project's list, with its files and libraries chained in script order. get_disk runs the
 * token loop of a block and hands each @FILE to get_file, which gathers the entry on the side,
 * passes its output specifications to parse_out or skip_out, and makes a plan entry only when the
 * user's groups and options select it. The DiskParser carries the end of the chain, the open
 * library and a label not yet used from call to call, so calls must follow the script's order.
 */
#include "install/passes/entries.h"

#include "install/dos.h" // dos_free
#include "install/engine/paths.h"
#include "install/plan/plan.h"
#include "install/screen/chars.h"
#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/ui.h"
#include "install/script/conditions.h"
#include "install/script/reader.h"
#include "install/script/script.h"

#include <cstring>

namespace {

// Longest output name in characters, without the terminator; a longer one is fatal.
constexpr size_t out_limit = 500;

void upper_case(char* text) {
    // The cast keeps characters above 127 from reaching upper_char as negative numbers where char
    // is signed.
    for (; *text; ++text)
        *text = upper_char(static_cast<uint8_t>(*text));
}

// The characters an output name takes as they are.
bool is_name_char(int16_t c) {
    // strchr also finds the terminator of its string, so without the test for c > 0 a zero
    // character would count as part of a name.
    return is_letter(c) || is_digit(c) ||
           (c > 0 && c < 128 && std::strchr("$&#!%'`(){}_.-", static_cast<char>(c)) != nullptr);
}

// Thresholds in units of 1024 bytes: a specification applies when its
// threshold is not more than the output disk's size.
bool out_class(int16_t token, uint32_t& threshold) {
    switch (token) {
    case TK_OUT:
    case TK_OUT0K:
    case TK_APPENDTO:
        threshold = 0;
        return true;
    case TK_OUT128K:
        threshold = 128;
        return true;
    case TK_OUT360K:
        // The limit lies below the 360 of the keyword, so a disk of 362496 bytes (354 x 1024)
        // qualifies: 350 x 1024 is 358400.
        threshold = 350;
        return true;
    case TK_OUT512K:
        threshold = 512;
        return true;
    case TK_OUT720K:
        threshold = 710;
        return true;
    case TK_OUT1M:
        threshold = 1000;
        return true;
    case TK_OUT1440K:
        threshold = 1430;
        return true;
    case TK_OUT5M:
        threshold = 5000;
        return true;
    case TK_OUT10M:
        threshold = 10000;
        return true;
    case TK_OUT20M:
        threshold = 20000;
        return true;
    case TK_OUT30M:
        threshold = 30000;
        return true;
    default:
        return false;
    }
}

// A label for the plan: the one the entries before kept when it reads the
// same, so that a label given to many entries is held once.
char* keep_label(DiskParser& parser, char* label) {
    if (!label)
        return nullptr;
    // Only the label kept last is compared, so the sequence A, A, B shares one copy of A, while A,
    // B, A keeps A twice. The caller gives up `label` either way and must go on with the returned
    // pointer.
    if (parser.last_label && std::strcmp(parser.last_label, label) == 0) {
        dos_free(label);
        return parser.last_label;
    }
    parser.last_label = plan_keep(label, "parse_out");
    return parser.last_label;
}

// A quoted working-disk label ahead of an output name, and its colon. The
// label counts only when the output disk is a floppy; returns it or none.
char* out_label(Reader& r, DiskParser& parser, const Project& p) {
    char* label = nullptr;
    if (p.flags & PROJECT_REMOVABLE) {
        // The caller has already read the opening quote, and get_str needs it to see a quoted
        // string.
        unreadch(r, '"');
        label = keep_label(parser, get_str(r));
    } else {
        int16_t c;
        // On a fixed disk the label is read past without building a string. Stopping at END too
        // keeps an unclosed quote from looping forever.
        do
            c = getch(r);
        while (c != '"' && c != END);
    }
    expect(r, ":");
    return label;
}

void other(Script& script, int16_t token) {
    // The end is tested first, so that an unclosed block or entry is reported as such and not by
    // the text of a token.
    if (token == END)
        syntax_unexpected(script.reader.line, "end of file");
    if (!conditional(script, token))
        syntax_unexpected(script.reader.line, script.reader.token_text);
}

bool option_chosen(const Project& p, uint32_t option) {
    // The plan's option values are compared in 16 bits, so the script's number is cut to that
    // width first: 65539 matches a chosen 3.
    for (const OptionNode* n = p.options; n; n = n->next)
        if (n->value == static_cast<uint16_t>(option))
            return true;
    return false;
}

// One shared letter satisfies the groups, but an option given beside them must be chosen as well.
// A user without groups gets no entry that names some, and an entry with neither condition is
// selected.
bool selected(const Project& p, const char* groups, bool has_option, uint32_t option) {
    if (groups) {
        if (!p.groups)
            return false;
        bool shared = false;
        for (const char* g = p.groups; *g && !shared; ++g)
            shared = std::strchr(groups, *g) != nullptr;
        return shared && (!has_option || option_chosen(p, option));
    }
    return !has_option || option_chosen(p, option);
}

// Puts an entry in one of three places: first member of the open library, first file of the disk,
// or after the entry linked last. While a library is open, last == library means that it has no
// members yet.
void link(DiskParser& parser, DiskDef& disk, FileDef* entry) {
    if (parser.library_mode && parser.last == parser.library)
        parser.library->members = entry;
    else if (!parser.library_mode && !disk.files)
        disk.files = entry;
    else
        parser.last->next = entry;
    parser.last = entry;
}

// Starts a library entry, which may not stand inside another library. The name is rebuilt without
// its drive, and LIF is added when it has no extension: B:\SUB\PACK becomes \SUB\PACK.LIF, while
// B:EMPTY.PAK becomes EMPTY.PAK.
FileDef* begin_library(Reader& r, DiskParser& parser, DiskDef& disk) {
    if (parser.library_mode)
        syntax_unexpected(r.line, "@BEGINLIB");
    char* file = get_fname(r);
    if (!file)
        syntax_expected(r.line, "a library filename");
    upper_case(file);
    size_t length = std::strlen(file);
    auto* dir = static_cast<char*>(s_calloc(1, length + 3, "get_disk"));
    auto* base = static_cast<char*>(s_calloc(1, length + 3, "get_disk"));
    auto* ext = static_cast<char*>(s_calloc(1, length + 3, "get_disk"));
    split_path(file, nullptr, dir, base, ext);
    const char* extension = ext[0] ? ext : "LIF";
    // Room for the three parts, the dot and the terminator; split_path gives the extension without
    // its dot.
    auto* name = static_cast<char*>(
        s_calloc(1, std::strlen(dir) + std::strlen(base) + std::strlen(extension) + 2, "get_disk"));
    std::strcat(std::strcat(std::strcat(std::strcpy(name, dir), base), "."), extension);
    FileDef* library = plan_new_file(name, KIND_LIBRARY, "get_disk");
    for (char* text : {file, dir, base, ext, name})
        dos_free(text);
    library->flags |= FILE_CHECK_CRC;
    // A library is linked like a file of the disk.
    link(parser, disk, library);
    // Library mode goes on only after the link above; set earlier, it would make link treat the
    // library as a member.
    parser.library = library;
    parser.library_mode = true;
    return library;
}

// @OUTABS: a full path on a drive, the project's output drive when @OUTDRIVE
// leads it.
void out_absolute(Script& script, FileDef& entry) {
    Reader& r = script.reader;
    const Project& p = script.project;
    entry.flags |= FILE_ABSOLUTE;
    skip_blanks(r);
    if (peek(r) == '@') {
        int16_t token = get_token(r);
        // The drive letter is put back as if the script had spelled it out, so get_fname reads D
        // and the following :\TOOLS\Y.EXE as one name.
        if (token == TK_OUTDRIVE)
            unreadch(r, static_cast<uint8_t>(p.out_drive));
        else if (!conditional(script, token))
            syntax_unexpected(r.line, r.token_text);
    }
    char* name = get_fname(r);
    if (!name)
        syntax_expected(r.line, "output filename");
    // The length is tested first so that name[2] exists. D:\TOOLS has its backslash there, after
    // drive and colon; X.EXE has an E and is refused.
    if (std::strlen(name) < 3 || name[2] != '\\')
        syntax_expected(r.line, "output path");
    upper_case(name);
    entry.out_name = plan_keep(name, "get_file");
}

} // namespace

// Builds the name character by character up to the first one that cannot belong to it, which is
// consumed. Each specification that applies replaces the name set before, so the last one wins.
void parse_out(Script& script, DiskParser& parser, FileDef& entry, const char* source) {
    Reader& r = script.reader;
    const Project& p = script.project;
    // A label left by a skipped specification or a dropped entry is used up here; a label in this
    // specification then replaces it.
    entry.out_label = parser.pending_label;
    parser.pending_label = nullptr;

    char source_base[128] = {}, source_ext[128] = {};
    char buffer[out_limit + 1];
    size_t n = 0;
    auto add = [&](const char* text) {
        size_t length = std::strlen(text);
        if (n + length > out_limit)
            fatal("String to long: parse_out");
        std::memcpy(buffer + n, text, length);
        n += length;
        buffer[n] = '\0';
    };
    auto add_char = [&](char c) {
        char text[2] = {c, '\0'};
        add(text);
    };
    buffer[0] = '\0';
    // A source name of 128 characters or more is not split, as its parts might not fit, and `*`
    // then adds nothing.
    if (std::strlen(source) < sizeof source_base)
        split_path(source, nullptr, nullptr, source_base, source_ext);

    skip_blanks(r);
    for (;;) {
        int16_t c = getch(r);
        if (c == END) {
            // The end goes back to the reader, so that the token loop of get_file meets it and
            // reports it.
            unreadch(r, c);
            return;
        }
        c = upper_char(c);
        if (c == '"') {
            if (char* label = out_label(r, parser, p))
                entry.out_label = label;
            // The name starts after the label's colon, so whatever was gathered before the label
            // is dropped.
            n = 0;
            buffer[0] = '\0';
        } else if (c == '@') {
            // The sign goes back so that get_token sees the whole keyword. Inside a name only @@
            // is accepted, as a plain @, so a blank must stand between the name and the next
            // keyword.
            unreadch(r, c);
            if (get_token(r) != TK_ATAT)
                syntax_unexpected(r.line, r.token_text);
            add_char('@');
        } else if (c == '*') {
            // After a dot `*` stands for the source's extension, elsewhere for its base name: with
            // README.TXT, `*.*` adds README, the dot, then TXT.
            add(n > 0 && buffer[n - 1] == '.' ? source_ext : source_base);
        } else if (c == '\\') {
            // A leading backslash makes the path absolute on the output drive, so \DIR becomes
            // D:\DIR. Further on, a backslash is added only after another character, so a doubled
            // one counts once.
            if (n == 0) {
                entry.flags |= FILE_ABSOLUTE;
                char start[4] = {p.out_drive, ':', '\\', '\0'};
                add(start);
            } else if (buffer[n - 1] != '\\') {
                add_char('\\');
            }
        } else if (is_name_char(c)) {
            add_char(static_cast<char>(c));
        } else {
            // An output of the source's own name keeps no second copy of it.
            if ((entry.flags & FILE_ABSOLUTE) || std::strcmp(buffer, source) != 0)
                entry.out_name = plan_strdup(buffer, "parse_out");
            else
                entry.out_name = nullptr;
            return;
        }
    }
}

// Reads past the name without building it. The waiting label is cleared first, so after two
// skipped specifications in a row only a label of the second can be waiting.
void skip_out(Script& script, DiskParser& parser) {
    Reader& r = script.reader;
    const Project& p = script.project;
    parser.pending_label = nullptr;
    skip_blanks(r);
    for (;;) {
        int16_t c = getch(r);
        if (c == END) {
            unreadch(r, c);
            return;
        }
        c = upper_char(c);
        if (c == '"') {
            if (char* label = out_label(r, parser, p))
                parser.pending_label = label;
        } else if (c == '@') {
            unreadch(r, c);
            int16_t token = get_token(r);
            if (token != TK_ATAT && !conditional(script, token))
                syntax_unexpected(r.line, r.token_text);
        } else if (c == '*' || c == ':' || c == '\\' || is_name_char(c)) {
            continue;
        } else {
            return;
        }
    }
}

// Takes the entry's keywords in any order and decides about selection only at the end, because
// @GROUP and @OPTION may follow the output names they govern.
FileDef* get_file(Script& script, DiskParser& parser) {
    Reader& r = script.reader;
    const Project& p = script.project;
    // The entry is gathered here and enters the plan only when it is selected.
    FileDef staged{};
    FileDef* entry = &staged;
    bool member = parser.library_mode;
    if (member) {
        set_file_kind(*entry, KIND_MEMBER);
        entry->flags |= FILE_CHECK_CRC;
    }
    char* source = get_fname(r);
    if (!source)
        syntax_expected(r.line, "a file name");
    upper_case(source);

    char* groups = nullptr;
    bool has_option = false;
    uint32_t option = 0;
    for (bool done = false; !done;) {
        int16_t token = get_token(r);
        uint32_t threshold = 0;
        if (out_class(token, threshold)) {
            if (token == TK_APPENDTO)
                entry->flags |= FILE_APPEND;
            // Both sides are in bytes, and the largest product, 30000 x 1024 = 30720000, fits in
            // 32 bits. A specification that does not apply must still be read through, or its name
            // would be taken for the next token.
            if (threshold * 1024 <= p.disk_size)
                parse_out(script, parser, *entry, source);
            else
                skip_out(script, parser);
            continue;
        }
        switch (token) {
        case TK_SIZE: {
            uint32_t size = get_size(r);
            if (size == 0)
                syntax_expected(r.line, "a file size");
            entry->size = size;
            break;
        }
        case TK_CRC: {
            uint16_t crc = get_number(r);
            if (crc == 0)
                syntax_expected(r.line, "CRC number");
            // A member's own number is checked for syntax but not stored; its CRC flag was set at
            // the start.
            if (!member) {
                entry->crc = crc;
                entry->flags |= FILE_CHECK_CRC;
            }
            break;
        }
        case TK_DECOMPRESS:
            if (!member)
                entry->flags |= FILE_DECOMPRESS;
            break;
        case TK_GROUP:
            groups = get_text(r);
            if (!groups)
                syntax_expected(r.line, "group letter(s)");
            // selected compares exact characters, so `ab` has to become AB before it can match a
            // user's B.
            upper_case(groups);
            break;
        case TK_OPTION:
            option = get_size(r);
            has_option = true;
            break;
        case TK_OUTABS:
            out_absolute(script, *entry);
            break;
        case TK_SETMACRO: {
            expect(r, "=");
            char* text = get_str(r);
            if (!text)
                syntax_expected(r.line, "macro substitution text");
            upper_case(text);
            break;
        }
        case TK_OVERWRITE:
        case TK_ASKOVERWRITE:
        case TK_NOOVERWRITE:
            // Existing output files are always replaced.
            break;
        case TK_CHECK:
            ui().list.marks = true;
            break;
        case TK_FILE:
        case TK_BEGINLIB:
        case TK_ENDLIB:
        case TK_ENDDISK:
            // These keywords belong to get_disk, so the token goes back for its loop to handle.
            unget_token(r, token);
            done = true;
            break;
        default:
            other(script, token);
            break;
        }
    }

    bool chosen = selected(p, groups, has_option, option);
    if (groups)
        dos_free(groups);
    if (!chosen) {
        // A dropped entry hands its label on to the next applied specification; otherwise the
        // label would be lost with the entry.
        if (entry->out_label)
            parser.pending_label = entry->out_label;
        dos_free(source);
        return nullptr;
    }
    // The fields are copied one by one, so a field newly filled in the staged entry must be added
    // here too. out_name and out_label already point into the plan, and only the pointers are
    // copied.
    FileDef* kept = plan_new_file(source, file_kind(staged), "get_file");
    dos_free(source);
    kept->out_name = staged.out_name;
    kept->out_label = staged.out_label;
    kept->size = staged.size;
    kept->crc = staged.crc;
    kept->flags = staged.flags;
    return kept;
}

// Starts each disk with an empty chain and no open library, but leaves pending_label and
// last_label alone, so a waiting label can pass to an entry of the next disk.
void get_disk(Script& script, DiskParser& parser) {
    Reader& r = script.reader;
    Project& p = script.project;
    auto* disk = plan_new<DiskDef>("get_disk");
    PlanRef<DiskDef>* tail = &p.disks;
    while (*tail)
        tail = &(*tail)->next;
    *tail = disk;
    parser.library_mode = false;
    parser.library = nullptr;
    parser.last = nullptr;

    for (;;) {
        int16_t token = get_token(r);
        switch (token) {
        case TK_LABEL:
            expect(r, "=");
            disk->label = plan_keep(get_str(r), "get_disk");
            break;
        case TK_FILE:
            if (FileDef* entry = get_file(script, parser))
                link(parser, *disk, entry);
            break;
        case TK_BEGINLIB:
            begin_library(r, parser, *disk);
            break;
        case TK_ENDLIB:
            if (!parser.library_mode)
                syntax_unexpected(r.line, "@ENDLIB");
            parser.library_mode = false;
            // The chain returns to the library itself, so the next file follows the library on the
            // disk and not its last member.
            parser.last = parser.library;
            break;
        case TK_ENDDISK:
            if (parser.library_mode)
                syntax_expected(r.line, "@ENDLIB");
            if (!disk->label)
                syntax_expected(r.line, "@LABEL");
            return;
        default:
            other(script, token);
            break;
        }
    }
}
