#include "tools/mkdist/manifest.h"

#include "platform/fat/image_writer.h" // the floppy images
#include "platform/pc/cp437.h"         // the DOS character set

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace mkdist {
namespace {

namespace fs = std::filesystem;

// The characters of a DOS file name that the installer's script reader takes
// in a name as well.
bool dos_name_char(char c) {
    // The cast matters because isalnum is undefined for negative values, which a plain char may
    // hold for bytes from 80h up.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("$&#@!%'`()-{}_").find(c) != std::string_view::npos;
}

// NAME or NAME.EXT: one to eight characters, and one to three after the dot.
bool dos_8_3(std::string_view part) {
    // The first dot splits the part. A second one ends up in the extension and is refused there,
    // because a dot is not among the accepted characters: "A.B.C" gives the extension "B.C".
    const size_t dot = part.find('.');
    const std::string_view base = part.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : part.substr(dot + 1);
    const bool chars_ok = std::all_of(base.begin(), base.end(), dos_name_char) &&
                          std::all_of(ext.begin(), ext.end(), dos_name_char);
    // The last condition refuses a trailing dot, as in "README.", while a name with no dot at all
    // passes. ".." fails on its empty base.
    return chars_ok && !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
           (dot == std::string_view::npos || !ext.empty());
}

// CON, NUL and the others are devices in every directory, whatever the extension: DOS opens
// the device, never a file of that name.
bool device_name(std::string_view part) {
    // Cutting at the first dot makes "NUL.TXT" match as "NUL". The comparison is case-sensitive,
    // so the part must be in upper case already, which disk_name sees to.
    const std::string_view base = part.substr(0, part.find('.'));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CLOCK$"})
        if (base == device)
            return true;
    // The length test keeps longer names out: "COM1" is a device, "COM10" and "COMX" are ordinary
    // names.
    return base.size() == 4 && (base.substr(0, 3) == "COM" || base.substr(0, 3) == "LPT") &&
           base[3] >= '1' && base[3] <= '9';
}

// Works byte by byte, so it is meant for DOS names, script keywords and the comparison of labels;
// it must not be used to change the case of UTF-8 text.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name as the script and the disk carry it: upper case, backslashes, at
// most 100 characters, each part an 8.3 DOS name (so no "..": nothing lands
// outside the disk's folder).
std::string disk_name(const std::string& raw, int line) {
    // Upper case comes first because device_name and the duplicate checks compare names exactly.
    std::string name = upper(raw);
    std::replace(name.begin(), name.end(), '/', '\\');
    bool parts_ok = !name.empty() && name.size() <= 100;
    // Walks the parts between backslashes. For "SUB\FILE.EXT" it checks "SUB" from 0 to 3, then
    // starts at 4; there find gives npos, and substr clips the huge count to the end. A leading,
    // doubled or trailing backslash yields an empty part, which dos_8_3 refuses.
    for (size_t start = 0; parts_ok; start = name.find('\\', start) + 1) {
        const size_t end = name.find('\\', start);
        parts_ok = dos_8_3(std::string_view(name).substr(start, end - start));
        if (end == std::string::npos)
            break;
    }
    if (!parts_ok)
        throw ManifestError(line, "not a file name for the distribution disk (parts of 8.3 "
                                  "letters, digits and $&#@!%'`()-{}_): " +
                                      raw);
    // A second walk, over parts now known to be well formed, so that a device gets a message of
    // its own. Folder parts are tested too: "CON\A.TXT" is refused.
    for (size_t start = 0;; start = name.find('\\', start) + 1) {
        const std::string_view part =
            std::string_view(name).substr(start, name.find('\\', start) - start);
        if (device_name(part))
            throw ManifestError(line, "a DOS device, not a file name: " + raw);
        if (name.find('\\', start) == std::string::npos)
            break;
    }
    return name;
}

// A disk's folder: relative, and inside OUTPUT_DIR.
std::string disk_folder(const std::string& raw, int line) {
    // Normalising resolves inner ".." parts, so "a/../d1" becomes "d1". In a relative path a ".."
    // can then remain only at the front, which is why looking at the first part is enough below.
    fs::path folder = fs::path(raw).lexically_normal();
    if (folder.has_parent_path() && !folder.has_filename()) // "d1/" is "d1"
        folder = folder.parent_path();
    // The order of the tests matters: begin() may be dereferenced only once the path is known not
    // to be empty. "." is refused because it would make OUTPUT_DIR itself the disk's folder.
    const bool inside = !raw.empty() && folder.is_relative() && !folder.empty() &&
                        *folder.begin() != ".." && folder != ".";
    if (!inside)
        throw ManifestError(line, "a disk's folder must lie inside OUTPUT_DIR: " + raw);
    return folder.string();
}

// One statement split up: words[0] is the keyword. Whether a word was quoted is not kept.
struct Line {
    std::vector<std::string> words;
    std::string extra; // after the "|", trimmed
};

// Splits at blanks, with quoted words kept whole and the first bar outside quotes ending the
// words. Quotes and bars also end a bare word, so `a"b c"` gives the two words "a" and "b c".
Line split_line(const std::string& text, int line_number) {
    Line line;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '|') {
            // Later bars are part of the script text, because the scan stops after this one.
            std::string rest = text.substr(i + 1);
            size_t first = rest.find_first_not_of(" \t");
            size_t last = rest.find_last_not_of(" \t\r");
            line.extra = first == std::string::npos ? "" : rest.substr(first, last - first + 1);
            break;
        } else if (c == '"') {
            // An empty pair of quotes still yields a word, an empty one, so it counts in the
            // word-count checks of the statements.
            std::string word;
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw ManifestError(line_number, "unterminated quoted word");
                if (text[i] == '"')
                    break;
                // Inside quotes a backslash makes the next character literal, so a quote can be
                // written as \" and a backslash must be doubled. In a bare word it is an ordinary
                // character, which lets SUB\FILE.EXT stand unquoted.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                word += text[i++];
            }
            ++i;
            line.words.push_back(word);
        } else {
            size_t end = text.find_first_of(" \t\r|\"", i);
            if (end == std::string::npos)
                end = text.size();
            line.words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return line;
}

// Both century rules come into play in DOS's range of years: 2000 is a leap year, 2100 is not.
bool leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, because it indexes the table; parse_date tests that first.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// The DOS date and time of those fields; the caller has checked them.
uint32_t pack_ftime(int year, int month, int day, int hour, int minute, int second) {
    // The date has the years since 1980 from bit 9, the month from bit 5 and the day below.
    // 1991-03-14 10:30 gives 11<<9 | 3<<5 | 14 = 166Eh and 10<<11 | 30<<5 = 53C0h, together
    // 166E53C0h. Seconds are halved, so an odd second is rounded down.
    const auto date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    const auto time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

uint32_t parse_date(const std::vector<std::string>& words, int line) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    // The extra %c catches text after the day: "1991-03-14x" converts four fields instead of three
    // and is refused. Two fields are enough for the time, since the seconds may be left out and
    // then stay 0.
    if (words.size() != 3 ||
        std::sscanf(words[1].c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 ||
        std::sscanf(words[2].c_str(), "%2d:%2d:%2d", &hour, &minute, &second) < 2)
        throw ManifestError(line, "date takes YYYY-MM-DD HH:MM[:SS]");
    // The year has seven bits in the packed date, so 127 years after 1980 is the last.
    if (year < 1980 || year > 2107)
        throw ManifestError(line, "date out of the range DOS can hold (1980-2107)");
    // The month is tested before days_in_month uses it, and the chain stops at the first failure.
    // The tests for negative values are needed because %2d accepts a sign.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw ManifestError(line, "no such date: " + words[1] + " " + words[2]);
    return pack_ftime(year, month, day, hour, minute, second);
}

// UTF-8 text as code page 437, DOS's character set; none for text that is not UTF-8, holds a
// control character, or a character that code page 437 does not have.
std::optional<std::string> to_cp437(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The lead byte gives the length and the top bits of the character. C3h A9h, for instance,
        // gives 3, then 3<<6 | 29h = E9h, the letter é. Bytes 80h to C1h and those above F4h
        // cannot start a character and fall to the last branch.
        const auto lead = static_cast<uint8_t>(text[i]);
        char32_t code = lead;
        size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, code = lead & 0x07;
        else if (lead >= 0x80)
            return std::nullopt;
        // Checked before the following bytes are read, so a character cut off at the end of the
        // text does not lead past it.
        if (i + length > text.size())
            return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest character that needs each length, indexed by that length. E0h 80h 80h
        // decodes to 0, below 800h, and is refused. Two-byte overlong forms start with C0h or C1h
        // and were stopped at the lead byte.
        const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest[length])
            return std::nullopt; // an overlong form
        i += length;
        if (code < 0x20 || code == 0x7F)
            return std::nullopt;
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        // A match below 80h is refused as well: plain ASCII was dealt with above, so such a byte
        // would stand in the text as a control code or as another character.
        const std::optional<uint8_t> dos = pc::unicode_to_cp437(code);
        if (!dos || *dos < 0x80)
            return std::nullopt;
        out += static_cast<char>(*dos);
    }
    return out;
}

// `what` opens the message as its subject. The text in the message is the UTF-8 original, since
// there is no converted form to show.
std::string dos_text(const std::string& text, const char* what, int line) {
    std::optional<std::string> dos = to_cp437(text);
    if (!dos)
        throw ManifestError(line,
                            std::string(what) +
                                " has a character that DOS cannot show (code page 437): " + text);
    return *dos;
}

// SOURCE [as NAME] followed by other words; returns the name.
std::string source_and_name(const Line& line, int number, size_t& next) {
    if (line.words.size() < 2)
        throw ManifestError(number, line.words[0] + " needs a source file");
    // `next` tells the caller which word to read next: 2 after a plain source, 4 after "as NAME".
    // Callers must look at what is left from there, or surplus words would pass unnoticed.
    next = 2;
    // Only the last part of the source path becomes the default name, so "drv/prog.exe" goes on
    // the disk as PROG.EXE.
    std::string name = fs::path(line.words[1]).filename().string();
    // An "as" with no name after it is not consumed; it stays at `next`, and the caller refuses it
    // as an unexpected word.
    if (line.words.size() >= 4 && line.words[2] == "as") {
        name = line.words[3];
        next = 4;
    }
    return disk_name(name, number);
}

// A source read whole, in blocks of 64 KiB.
std::vector<uint8_t> read_source(const fs::path& path, int line) {
    // The error_code forms keep these queries from throwing. A path that does not exist passes
    // this test and is reported by the failed open below.
    std::error_code error;
    if (fs::exists(path, error) && !fs::is_regular_file(path, error))
        throw ManifestError(line, path.string() + ": not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ManifestError(line, "cannot read " + path.string());
    std::vector<uint8_t> bytes;
    constexpr size_t block = 64 * 1024;
    for (;;) {
        // Each round grows the buffer by a block and then shrinks it to what was read. A file of
        // 100000 bytes takes rounds of 65536 and 34464. A short read sets the stream's fail state
        // and ends the loop; a file of exactly 65536 bytes needs a second round that reads
        // nothing.
        const size_t have = bytes.size();
        bytes.resize(have + block);
        in.read(reinterpret_cast<char*>(bytes.data() + have), block);
        bytes.resize(have + static_cast<size_t>(in.gcount()));
        if (!in)
            break;
    }
    // Reaching the end of the file sets the fail bit too, so only bad() tells a real read error
    // from a normal end.
    if (in.bad())
        throw ManifestError(line, "cannot read " + path.string());
    return bytes;
}

// Names carry DOS backslashes in the script and in the image; only paths on the workstation need
// slashes.
fs::path host_path(const fs::path& folder, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return folder / relative;
}

void write_file(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the test has to come after it to notice a full disk. A failed
    // open also ends up here, because the stream keeps its fail state.
    out.close();
    if (!out)
        throw ManifestError(0, "cannot write " + path.string());
}

// A DOS date and time as the local time of a workstation file, which the hosted installer
// reads back as the same DOS date and time.
void set_mtime(const fs::path& path, uint32_t ftime) {
    // The reverse of pack_ftime. The DOS year counts from 1980 and tm_year from 1900, hence the
    // 80; months count from 0 in tm.
    std::tm tm{};
    tm.tm_year = static_cast<int>(ftime >> 25) + 80;
    tm.tm_mon = static_cast<int>(ftime >> 21 & 0x0F) - 1;
    tm.tm_mday = static_cast<int>(ftime >> 16 & 0x1F);
    tm.tm_hour = static_cast<int>(ftime >> 11 & 0x1F);
    tm.tm_min = static_cast<int>(ftime >> 5 & 0x3F);
    tm.tm_sec = static_cast<int>(ftime & 0x1F) * 2;
    // Leaves it to mktime to find out whether daylight saving time applies on that date; a fixed
    // value could shift the time by an hour.
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    struct utimbuf times {
        when, when
    };
    utime(path.c_str(), &times);
}

// " @SIZE n @CRC c": both are left out when 0, which the script cannot say.
std::string size_and_crc(uint32_t size, uint16_t crc) {
    // Each item brings its own leading blank, so the result can be joined straight to a name. For
    // an empty file the size is left out, but the CRC is its start value FFFFh, which gives " @CRC
    // 65535".
    std::string text;
    if (size != 0)
        text += " @SIZE " + std::to_string(size);
    if (crc != 0)
        text += " @CRC " + std::to_string(crc);
    return text;
}

std::string with_extra(const std::string& extra) {
    return extra.empty() ? "" : " " + extra;
}

// Two entries of one name on one disk: the second file would overwrite the
// first, and the install would call the disk damaged.
void check_new_name(const DiskSpec& disk, const std::string& name, int line) {
    // lay_out puts DISK.ID on each disk by itself. Names are compared exactly, which works because
    // disk_name has put them in upper case.
    if (name == "DISK.ID")
        throw ManifestError(line, "DISK.ID is the disk's own identity file");
    for (const EntrySpec& other : disk.entries)
        if (other.name == name)
            throw ManifestError(line, name + " is on disk \"" + disk.label +
                                          "\" already, from line " + std::to_string(other.line));
}

// The words of a script text, upper-cased, for the output keywords in it.
std::vector<std::string> script_words(const std::string& extra) {
    // Splits at white space only and takes no account of quotes, so a keyword inside a quoted text
    // counts as a keyword too.
    std::vector<std::string> words;
    std::istringstream in(extra);
    for (std::string word; in >> word;)
        words.push_back(upper(word));
    return words;
}

// The parts of a spanned file all go to one target: the first part creates it with @OUT and
// the others append with @APPENDTO, so its script text may name the target with @OUT alone.
void check_span_extra(const EntrySpec& e) {
    // The first test is on the prefix, so "@OUT" passes while a longer keyword that starts with it
    // is refused.
    for (const std::string& word : script_words(e.extra))
        if (word.rfind("@OUT", 0) == 0 && word != "@OUT")
            throw ManifestError(e.line, "a spanned file takes @OUT only, not " + word);
        else if (word == "@APPENDTO")
            throw ManifestError(e.line, "a spanned file takes @OUT only, not @APPENDTO");
}

// Disk folders, images and the top files of OUTPUT_DIR: none may be another or lie in another.
void check_outputs(const Manifest& m) {
    // The number is the manifest line to blame. The tool's own two files have 0: they can be the
    // outer path of a clash but are never reported as the inner one.
    std::vector<std::pair<fs::path, int>> outputs = {{"disks.dat", 0}, {"mkdist.lst", 0}};
    for (const DiskSpec& disk : m.disks) {
        outputs.emplace_back(disk.folder, disk.line);
        if (disk.format)
            outputs.emplace_back(disk.folder + ".img", disk.line);
    }
    // True when `outer` is the beginning of `inner` or equal to it. Whole path parts are compared,
    // so "d1/sub" lies within "d1" but "d10" does not.
    const auto within = [](const fs::path& inner, const fs::path& outer) {
        auto [end, ignored] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
        return end == outer.end();
    };
    // Pairs are tried in both orders, because within() is one-sided: a folder is found inside
    // another whichever of the two the manifest names first. This also catches a disk folder
    // called "d1.img" next to the image of disk "d1".
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = 0; j < outputs.size(); ++j)
            if (i != j && outputs[i].second && within(outputs[i].first, outputs[j].first))
                throw ManifestError(outputs[i].second,
                                    "the disk's " + outputs[i].first.string() + " lies in " +
                                        outputs[j].first.string() + ", " +
                                        (outputs[j].second ? "of the disk of line " +
                                                                 std::to_string(outputs[j].second)
                                                           : std::string("mkdist's own")));
}

} // namespace

// As in parse_date, the %c refuses trailing text. An empty string converts nothing and is refused
// as well.
uint32_t ftime_from_epoch(const std::string& seconds) {
    long long value = 0;
    char end = 0;
    if (std::sscanf(seconds.c_str(), "%lld%c", &value, &end) != 1 || value < 0)
        throw ManifestError(0, "SOURCE_DATE_EPOCH is not a number of seconds: " + seconds);
    const auto when = static_cast<std::time_t>(value);
    std::tm tm{};
    // UTC is used, so the same number gives the same date whatever the time zone of the machine.
    // tm_year counts from 1900: 80 to 207 is 1980 to 2107. The value 315532800, the first second
    // of 1980, gives 00210000h.
    if (!gmtime_r(&when, &tm) || tm.tm_year < 80 || tm.tm_year > 207)
        throw ManifestError(0, "SOURCE_DATE_EPOCH lies outside 1980-2107, which DOS can hold: " +
                                   seconds);
    return pack_ftime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
}

Manifest parse_manifest(const std::string& text, const fs::path& base, uint32_t ftime) {
    // `ftime` is the current date: a date line overwrites it, and disks, entries and members copy
    // the value in force at their own line.
    Manifest m;
    // Points to the open library inside the last disk's entries, null when none is open. Disk,
    // file, compress and library lines are refused while it is set; they would add to the vectors
    // it points into and could leave it dangling.
    EntrySpec* library = nullptr;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the numbers in messages match the file.
        ++number;
        size_t first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos || raw[first] == '#')
            continue;
        Line line = split_line(raw, number);
        // A line may start with a bar and so have script text but no words; words[0] below needs
        // at least one.
        if (line.words.empty())
            throw ManifestError(number, "a statement expected before \"|\"");
        const std::string& word = line.words[0];
        // For statements that write no script line of their own: text after a bar would otherwise
        // be lost without notice.
        auto no_extra = [&] {
            if (!line.extra.empty())
                throw ManifestError(number, word + " takes no script text");
        };
        if (word == "product") {
            no_extra();
            if (line.words.size() != 3)
                throw ManifestError(number, "product takes NAME VERSION");
            m.product = dos_text(line.words[1], "the product's name", number);
            m.version = dos_text(line.words[2], "the version", number);
        } else if (word == "date") {
            no_extra();
            // Allowed inside a library too: members after it get the new date, while the library
            // file keeps the one it was opened with.
            ftime = parse_date(line.words, number);
        } else if (word == "disk") {
            no_extra();
            if (library)
                throw ManifestError(number, "end expected before disk");
            if (line.words.size() != 3 && line.words.size() != 4)
                throw ManifestError(number, "disk takes LABEL FOLDER [360K|720K|1.2M|1.44M]");
            const std::string label = dos_text(line.words[1], "the disk's label", number);
            // The length is counted after conversion, so an accented letter is one character, not
            // two bytes. A quote would end the quoted @LABEL text that lay_out writes.
            if (label.find('"') != std::string::npos || label.size() > 99)
                throw ManifestError(number, "a disk label has at most 99 characters, no quote");
            // The null format stands for a disk without a capacity: it gets no image, is not
            // checked for room and takes a spanned file whole.
            DiskSpec disk{label, disk_folder(line.words[2], number), {}, number, nullptr, ftime};
            if (line.words.size() == 4) {
                disk.format = fat::format_for(line.words[3]);
                if (!disk.format)
                    throw ManifestError(number, "unknown capacity \"" + line.words[3] +
                                                    "\" (360K, 720K, 1.2M or 1.44M)");
            }
            for (const DiskSpec& other : m.disks) {
                if (other.folder == disk.folder)
                    throw ManifestError(number, "the disk of line " + std::to_string(other.line) +
                                                    " has the folder " + disk.folder + " already");
                // The installer compares labels ignoring case: it could not tell the two apart.
                if (upper(other.label) == upper(disk.label))
                    throw ManifestError(number, "the disk of line " + std::to_string(other.line) +
                                                    " has the label \"" + other.label +
                                                    "\" already");
            }
            m.disks.push_back(std::move(disk));
        } else if (word == "file" || word == "compress") {
            if (m.disks.empty())
                throw ManifestError(number, "disk expected before " + word);
            if (library)
                throw ManifestError(number, "end expected before " + word);
            size_t next;
            std::string name = source_and_name(line, number, next);
            bool span = false;
            // "span" is recognised only right after the source and its name. A word left over
            // after it fails the next test.
            if (next < line.words.size() && line.words[next] == "span") {
                if (word == "compress")
                    throw ManifestError(number, "a compressed file cannot span disks: the "
                                                "installer expands it from one disk");
                span = true;
                ++next;
            }
            if (next != line.words.size())
                throw ManifestError(number, "unexpected \"" + line.words[next] + "\"");
            // The source keeps its full path, joined to the manifest's folder unless it is
            // absolute; the name was derived separately.
            EntrySpec e{word == "file" ? EntryKind::Plain : EntryKind::Compressed,
                        base / line.words[1],
                        name,
                        ftime,
                        line.extra,
                        {},
                        number,
                        span};
            // A compressed file is stored as a single member, and the member header sets this
            // limit. The folder part counts as well: "SUB\OMBREL.EXE" is exactly 14 characters.
            if (e.kind == EntryKind::Compressed && name.size() > member_name_max)
                throw ManifestError(number, "a compressed file's name has at most 14 characters");
            if (span)
                check_span_extra(e);
            check_new_name(m.disks.back(), name, number);
            m.disks.back().entries.push_back(std::move(e));
        } else if (word == "library") {
            if (m.disks.empty())
                throw ManifestError(number, "disk expected before library");
            if (library)
                throw ManifestError(number, "end expected before library");
            if (line.words.size() != 2)
                throw ManifestError(number, "library takes NAME");
            std::string name = disk_name(line.words[1], number);
            // The dot is looked for after the last backslash only, so that one in a folder name
            // does not pass for an extension: "A.B\DRIVERS" becomes "A.B\DRIVERS.LIF". The longer
            // name goes through disk_name again because of its limit of 100 characters.
            size_t slash = name.find_last_of('\\');
            if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
                name = disk_name(name + ".LIF", number);
            check_new_name(m.disks.back(), name, number);
            m.disks.back().entries.push_back(
                {EntryKind::Library, {}, name, ftime, line.extra, {}, number});
            // Set after the push, since the push may move the entries.
            library = &m.disks.back().entries.back();
        } else if (word == "member") {
            if (!library)
                throw ManifestError(number, "member outside a library");
            size_t next;
            std::string name = source_and_name(line, number, next);
            if (name.size() > member_name_max)
                throw ManifestError(number, "a member name has at most 14 characters");
            // Names have to differ within one library only; a plain file on the same disk may have
            // the name of a member.
            for (const MemberSpec& other : library->members)
                if (other.name == name)
                    throw ManifestError(number, name + " is in the library already, from line " +
                                                    std::to_string(other.line));
            Method method = Method::Stored;
            if (next < line.words.size()) {
                if (line.words[next] == "lzw")
                    method = Method::Lzw;
                else if (line.words[next] == "span")
                    throw ManifestError(number, "a library member cannot span disks: its "
                                                "library is read from one disk");
                else if (line.words[next] != "stored")
                    throw ManifestError(number, "stored or lzw expected");
                ++next;
            }
            if (next != line.words.size())
                throw ManifestError(number, "unexpected \"" + line.words[next] + "\"");
            library->members.push_back(
                {base / line.words[1], name, method, ftime, line.extra, number});
        } else if (word == "installer") {
            no_extra();
            if (line.words.size() != 2)
                throw ManifestError(number, "installer takes SOURCE");
            // Lines are numbered from 1, so 0 serves as "not given" for the installer and, below,
            // for the script.
            if (m.installer_line)
                throw ManifestError(number, "a second installer");
            m.installer = base / line.words[1];
            m.installer_line = number;
        } else if (word == "script") {
            no_extra();
            if (line.words.size() != 2 && line.words.size() != 3)
                throw ManifestError(number, "script takes HEAD [TAIL]");
            if (m.script_line)
                throw ManifestError(number, "a second script");
            m.script_head = base / line.words[1];
            if (line.words.size() == 3)
                m.script_tail = base / line.words[2];
            m.script_line = number;
        } else if (word == "end") {
            no_extra();
            if (!library)
                throw ManifestError(number, "end without library");
            // Disk, file, compress and library lines are accepted again from here. That the
            // library has a member is checked later, in lay_out.
            library = nullptr;
        } else {
            throw ManifestError(number, "unknown statement \"" + word + "\"");
        }
    }
    if (library)
        throw ManifestError(number, "end expected at the end of the manifest");
    // Empty strings stand for a missing product line, so a product line with an empty name or
    // version ends here too.
    if (m.product.empty() || m.version.empty())
        throw ManifestError(0, "the manifest names no product");
    if (m.disks.empty())
        throw ManifestError(0, "the manifest has no disk");
    // These checks wait for the end because installer and script lines may come before the disks,
    // or before a file line that uses the same name.
    if (m.installer_line)
        check_new_name(m.disks.front(), "INSTALL.EXE", m.installer_line);
    if (m.script_line)
        check_new_name(m.disks.front(), "INSTALL.DAT", m.script_line);
    check_outputs(m);
    return m;
}

namespace {

// One file of a disk, made in memory before anything is written.
struct DiskFile {
    std::string name; // from the disk's root
    std::vector<uint8_t> bytes;
    uint32_t ftime;
    int line;
};

// What one disk holds and its @DEFINEDISK block.
struct DiskLayout {
    // Starts with DISK.ID, followed on the first disk by INSTALL.EXE and INSTALL.DAT. These three
    // get no @FILE line in the block.
    std::vector<DiskFile> files;
    std::string block;
};

// A spanned file on its way over the disks.
struct Span {
    const EntrySpec* entry;
    std::vector<uint8_t> bytes;
    size_t placed = 0; // bytes on the disks so far
    // Needed next to `placed` because an empty file has all its 0 bytes placed before it has been
    // made. It also decides between @OUT and @APPENDTO.
    bool begun = false;
};

fat::ImageContents image_contents(const DiskSpec& disk, const std::vector<DiskFile>& files) {
    // The serial is filled in afterwards, as it is computed from the volume label made here. It
    // depends on label and date alone, so an unchanged manifest gives the same serial each time.
    fat::ImageContents contents{fat::volume_label(disk.label), 0, disk.ftime, {}};
    contents.serial = fat::volume_serial(contents.volume_label, disk.ftime);
    for (const DiskFile& file : files)
        contents.files.push_back({file.name, file.bytes, file.ftime});
    return contents;
}

// The script text of a part: the first carries @OUT (the file's own, or one to its name), the
// others @APPENDTO in its place.
std::string part_extra(const Span& span) {
    // With the script text "@OUT *.*" the first part gets " @OUT *.*" and the others " @APPENDTO
    // *.*". With "@GROUP A" on FORMS.DAT they get " @GROUP A @OUT FORMS.DAT" and " @GROUP A
    // @APPENDTO FORMS.DAT". Must be called before place_part sets `begun`.
    const EntrySpec& e = *span.entry;
    std::vector<std::string> words = script_words(e.extra);
    const bool has_out = std::find(words.begin(), words.end(), "@OUT") != words.end();
    if (!span.begun)
        return with_extra(e.extra) + (has_out ? "" : " @OUT " + e.name);
    if (!has_out)
        return with_extra(e.extra) + " @APPENDTO " + e.name;
    // The text is rebuilt word by word to replace the keyword, so runs of blanks shrink to one.
    std::string text;
    std::istringstream in(e.extra);
    for (std::string word; in >> word;)
        text += " " + (upper(word) == "@OUT" ? std::string("@APPENDTO") : word);
    return text;
}

// Places the next part of `span` on the disk whose other files are `files`: as much as the
// room left takes, everything on a disk without a capacity.
void place_part(const DiskSpec& disk, std::vector<DiskFile>& files, std::string& block,
                Span& span) {
    // A part keeps the file's name on each disk it reaches, and a later disk may have a file of
    // that name. The parser compares names within one disk only, so the clash shows up here.
    for (const DiskFile& other : files)
        if (other.name == span.entry->name)
            throw ManifestError(span.entry->line,
                                span.entry->name + " cannot go on over disk \"" + disk.label +
                                    "\", which has a file of its name from line " +
                                    std::to_string(other.line));
    size_t room = span.bytes.size() - span.placed;
    if (disk.format) {
        // An empty file of the part's name is added on trial, so that the directory entry the part
        // needs is counted before the room is measured.
        std::vector<DiskFile> trial = files;
        trial.push_back({span.entry->name, {}, span.entry->ftime, span.entry->line});
        fat::Usage used = fat::usage_of(*disk.format, image_contents(disk, trial));
        // The room is the free clusters in bytes: with 10 clusters of 512 bytes free, a file with
        // 6000 bytes to go leaves 5120 here and takes 880 on. Testing for a full disk first keeps
        // the subtraction from going below zero.
        if (used.root_entries > disk.format->root_entries ||
            used.clusters >= fat::data_clusters(*disk.format))
            room = 0;
        else
            room = std::min<size_t>(room, size_t{fat::data_clusters(*disk.format) - used.clusters} *
                                              fat::cluster_bytes(*disk.format));
    }
    // An empty part is only written for an empty file: it must still be made.
    if (room == 0 && (span.begun || !span.bytes.empty()))
        return;
    std::vector<uint8_t> part(span.bytes.begin() + static_cast<long>(span.placed),
                              span.bytes.begin() + static_cast<long>(span.placed + room));
    // Size and CRC are those of this part alone, not of the whole file. The line is built before
    // the bytes are moved into `files` and before `begun` changes, since it depends on both.
    block += "    @FILE " + span.entry->name +
             size_and_crc(static_cast<uint32_t>(part.size()), crc16(part)) + part_extra(span) +
             "\r\n";
    files.push_back({span.entry->name, std::move(part), span.entry->ftime, span.entry->line});
    span.placed += room;
    span.begun = true;
}

// Source bytes of every entry, read once.
struct Sources {
    // The keys are addresses inside the Manifest, so a lookup must use the same Manifest object. A
    // library entry has no bytes of its own; its members do.
    std::map<const void*, std::vector<uint8_t>> files; // by EntrySpec or MemberSpec
    std::vector<uint8_t> installer;
    std::vector<uint8_t> script_head, script_tail;
};

// Every disk laid out, with `install_dat` bytes kept free for INSTALL.DAT on the first.
std::vector<DiskLayout> lay_out(const Manifest& m, const Sources& sources, size_t install_dat,
                                uint64_t& installed_bytes) {
    std::vector<DiskLayout> disks;
    std::vector<Span> carried;
    // The caller runs this function repeatedly with the same variable, so the sum has to start
    // again each time.
    installed_bytes = 0;
    for (const DiskSpec& disk : m.disks) {
        DiskLayout& layout = disks.emplace_back();
        std::vector<DiskFile>& files = layout.files;
        std::string id = disk_id_text(m.product, m.version, disk.label);
        files.push_back(
            {"DISK.ID", std::vector<uint8_t>(id.begin(), id.end()), disk.ftime, disk.line});
        // The first disk is recognised by its address, which works because the loop takes the
        // disks by reference.
        if (&disk == &m.disks.front()) {
            if (m.installer_line)
                files.push_back({"INSTALL.EXE", sources.installer, disk.ftime, m.installer_line});
            if (m.script_line)
                files.push_back(
                    {"INSTALL.DAT", std::vector<uint8_t>(install_dat), disk.ftime, m.script_line});
        }
        // The files of fixed size first: what spans takes the room they leave.
        std::vector<std::pair<std::string, size_t>> lines; // script line and its file, in order
        for (const EntrySpec& e : disk.entries) {
            switch (e.kind) {
            case EntryKind::Plain: {
                if (e.span)
                    break;
                // For a plain file the bytes on the disk and the installed bytes are the same, so
                // one size serves the script line and the total.
                const std::vector<uint8_t>& data = sources.files.at(&e);
                lines.emplace_back(
                    "    @FILE " + e.name +
                        size_and_crc(static_cast<uint32_t>(data.size()), crc16(data)) +
                        with_extra(e.extra) + "\r\n",
                    files.size());
                installed_bytes += data.size();
                files.push_back({e.name, data, e.ftime, e.line});
                break;
            }
            case EntryKind::Compressed: {
                // The script line gets size and CRC of the expanded bytes, while the disk holds
                // the header and the packed ones. The total likewise counts the expanded size.
                Member member{e.name, e.ftime, Method::Lzw, sources.files.at(&e)};
                std::vector<uint8_t> bytes;
                MemberInfo info = append_member(member, bytes);
                lines.emplace_back("    @FILE " + e.name + size_and_crc(info.size, info.crc) +
                                       " @DECOMPRESS" + with_extra(e.extra) + "\r\n",
                                   files.size());
                installed_bytes += info.size;
                files.push_back({e.name, std::move(bytes), e.ftime, e.line});
                break;
            }
            case EntryKind::Library: {
                std::vector<uint8_t> bytes;
                for (const MemberSpec& ms : e.members) {
                    Member member{ms.name, ms.ftime, ms.method, sources.files.at(&ms)};
                    installed_bytes += append_member(member, bytes).size;
                }
                // Each member adds at least its header, even when its file is empty, so an empty
                // buffer means that the library has no members.
                if (bytes.empty())
                    throw ManifestError(e.line, "a library needs at least one member");
                // Neither the library nor its members get @SIZE or @CRC here; the member headers
                // carry those figures.
                std::string text = "    @BEGINLIB " + e.name + with_extra(e.extra) + "\r\n";
                for (const MemberSpec& ms : e.members)
                    text += "        @FILE " + ms.name + with_extra(ms.extra) + "\r\n";
                lines.emplace_back(text + "    @ENDLIB\r\n", files.size());
                files.push_back({e.name, std::move(bytes), e.ftime, e.line});
                break;
            }
            }
        }

        // What goes on from the disks before, then this disk's own spanned files.
        std::string spans_carried;
        std::vector<Span> still;
        // Files begun on earlier disks come before this disk's own spanned files. Each part is
        // added to `files` at once, so the next call sees only the room that is left.
        for (Span& span : carried) {
            place_part(disk, files, spans_carried, span);
            if (span.placed < span.bytes.size())
                still.push_back(std::move(span));
        }
        // Each spanned file's first part keeps its place among the disk's entries.
        std::map<const EntrySpec*, std::string> own_parts;
        for (const EntrySpec& e : disk.entries) {
            if (!e.span)
                continue;
            // A second spanned file may find the disk filled by the first; it is then carried on
            // without having begun and gets its @OUT on a later disk. Its whole size is added to
            // the total here, once, and not part by part.
            Span span{&e, sources.files.at(&e)};
            installed_bytes += span.bytes.size();
            place_part(disk, files, own_parts[&e], span);
            if (span.placed < span.bytes.size() || !span.begun)
                still.push_back(std::move(span));
        }
        carried = std::move(still);

        layout.block = "@DEFINEDISK\r\n    @LABEL = \"" + disk.label + "\"\r\n" + spans_carried;
        // `lines` holds only the entries that do not span, in manifest order, so this index moves
        // on just for those. A spanned file that got no room here adds an empty string.
        size_t fixed = 0;
        for (const EntrySpec& e : disk.entries) {
            if (e.span)
                layout.block += own_parts[&e];
            else
                layout.block += lines[fixed++].first;
        }
        layout.block += "@ENDDISK\r\n";
    }
    // Only the first file left over is reported, with the bytes that found no place.
    if (!carried.empty()) {
        const Span& left = carried.front();
        throw ManifestError(left.entry->line, left.entry->name + " does not fit on the disks: " +
                                                  std::to_string(left.bytes.size() - left.placed) +
                                                  " bytes are left after the last disk");
    }
    return disks;
}

void check_fits(const DiskSpec& disk, const std::vector<DiskFile>& files) {
    if (!disk.format)
        return;
    const fat::Format& f = *disk.format;
    // Run on the finished layout, with the real INSTALL.DAT in it. Figures in the message are
    // whole clusters, so they can exceed the sum of the file sizes.
    const fat::Usage used = fat::usage_of(f, image_contents(disk, files));
    const uint64_t cluster = fat::cluster_bytes(f);
    if (used.clusters > fat::data_clusters(f))
        throw ManifestError(disk.line,
                            "the files of disk \"" + disk.label + "\" take " +
                                std::to_string(used.clusters * cluster) + " bytes of its " +
                                std::to_string(fat::data_clusters(f) * cluster) + ": " +
                                std::to_string((used.clusters - fat::data_clusters(f)) * cluster) +
                                " bytes too many (" + std::to_string(used.clusters) +
                                " clusters of " + std::to_string(fat::data_clusters(f)) + ")");
    if (used.root_entries > f.root_entries)
        throw ManifestError(disk.line, "the root directory of disk \"" + disk.label + "\" takes " +
                                           std::to_string(used.root_entries) + " entries of its " +
                                           std::to_string(f.root_entries) + ": " +
                                           std::to_string(used.root_entries - f.root_entries) +
                                           " too many (the volume label takes one)");
}

// What an earlier run wrote, by mkdist.lst: files, and folders ending in "/".
std::set<std::string> earlier_outputs(const fs::path& out_dir) {
    // Without a list, as in a folder this tool never wrote to, the set is empty, and
    // check_output_dir then refuses whatever the folder holds.
    std::set<std::string> listed;
    std::ifstream in(out_dir / "mkdist.lst", std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            listed.insert(line);
    return listed;
}

// Refuses an OUTPUT_DIR that holds anything an earlier run did not write, and returns what it
// did write.
std::set<std::string> check_output_dir(const fs::path& out_dir) {
    std::error_code error;
    // symlink_status looks at the path itself, so an OUTPUT_DIR that is a symbolic link is refused
    // by the next test, even when it points to a folder.
    if (!fs::exists(fs::symlink_status(out_dir, error)))
        return {};
    if (!fs::is_directory(fs::symlink_status(out_dir, error)))
        throw ManifestError(0, out_dir.string() + " is not a folder");
    const std::set<std::string> listed = earlier_outputs(out_dir);
    for (auto it = fs::recursive_directory_iterator(out_dir); it != fs::end(it); ++it) {
        // A link to a folder is treated as a file: it gets no slash and so cannot match a folder
        // in the list.
        const bool folder = it->is_directory() && !it->is_symlink();
        const std::string relative =
            it->path().lexically_relative(out_dir).generic_string() + (folder ? "/" : "");
        if (!listed.count(relative))
            throw ManifestError(0, out_dir.string() + " holds " + relative +
                                       ", which mkdist did not write: remove it, or choose "
                                       "another OUTPUT_DIR");
    }
    return listed;
}

void remove_earlier(const fs::path& out_dir, const std::set<std::string>& listed) {
    // back() relies on the list having no empty names, which earlier_outputs leaves out. A file
    // that is already gone is no error.
    for (const std::string& relative : listed)
        if (relative.back() != '/')
            fs::remove(out_dir / relative);
    // Folders from the deepest up, each only once it is empty.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        std::error_code not_empty;
        if (it->back() == '/')
            fs::remove(out_dir / *it, not_empty);
    }
}

// Makes `folder` and those above it inside `out_dir`, noting each in `written`.
void make_folders(const fs::path& out_dir, const fs::path& relative,
                  std::vector<std::string>& written) {
    // Goes down one part at a time because each folder made has to be noted, outer before inner. A
    // folder that exists already is not noted again, so repeated calls for files of one folder add
    // nothing.
    fs::path at;
    for (const fs::path& part : relative) {
        at /= part;
        if (!fs::exists(out_dir / at)) {
            fs::create_directory(out_dir / at);
            written.push_back(at.generic_string() + "/");
        }
    }
}

} // namespace

Distribution build_distribution(const Manifest& m, const fs::path& out_dir) {
    // Each source is read here once, however often lay_out runs, and an unreadable one ends the
    // build before any output is touched.
    Sources sources;
    for (const DiskSpec& disk : m.disks)
        for (const EntrySpec& e : disk.entries) {
            if (e.kind != EntryKind::Library)
                sources.files[&e] = read_source(e.source, e.line);
            for (const MemberSpec& ms : e.members)
                sources.files[&ms] = read_source(ms.source, ms.line);
        }
    if (m.installer_line)
        sources.installer = read_source(m.installer, m.installer_line);
    if (m.script_line) {
        sources.script_head = read_source(m.script_head, m.script_line);
        if (!m.script_tail.empty())
            sources.script_tail = read_source(m.script_tail, m.script_line);
    }

    // INSTALL.DAT holds the sizes of the parts of spanned files, and its own size decides how
    // much of them the first disk takes: lay out again with more room kept for it until the
    // script fits in the room kept.
    Distribution made;
    std::vector<DiskLayout> disks;
    std::vector<uint8_t> install_dat;
    // The first pass keeps no room. If the script then has 1300 bytes and a cluster 512, three
    // clusters or 1536 bytes are kept for the second; should the new part sizes make it 1340
    // bytes, it still fits and the loop ends. `kept` only grows, as a further pass happens only
    // when more is needed.
    for (size_t kept = 0;;) {
        disks = lay_out(m, sources, kept, made.installed_bytes);
        // Emptied on each pass, as the blocks of the pass before have outdated part sizes.
        made.script.clear();
        for (const DiskLayout& disk : disks)
            made.script += disk.block;
        // Without a script line nothing in the layout depends on the blocks, so one pass is
        // enough; they still go to disks.dat.
        if (!m.script_line)
            break;
        install_dat = sources.script_head;
        install_dat.insert(install_dat.end(), made.script.begin(), made.script.end());
        install_dat.insert(install_dat.end(), sources.script_tail.begin(),
                           sources.script_tail.end());
        const fat::Format* first = m.disks.front().format;
        const size_t need = first ? size_t{fat::clusters_for(*first, install_dat.size())} *
                                        fat::cluster_bytes(*first)
                                  : install_dat.size();
        // Without a capacity the first disk takes any size, so there is no room to settle. The
        // real script then replaces the zero bytes and takes no more clusters than were kept.
        if (need <= kept || !first) {
            for (DiskFile& file : disks.front().files)
                if (file.name == "INSTALL.DAT")
                    file.bytes = install_dat;
            break;
        }
        kept = need;
    }
    for (size_t d = 0; d < m.disks.size(); ++d)
        check_fits(m.disks[d], disks[d].files);
    // The images are made in memory as well, so that a failure here also comes before the old
    // output is removed.
    std::vector<std::vector<uint8_t>> images(m.disks.size());
    for (size_t d = 0; d < m.disks.size(); ++d)
        if (m.disks[d].format)
            images[d] =
                fat::write_image(*m.disks[d].format, image_contents(m.disks[d], disks[d].files));

    // Only a manifest that can be built in full writes anything.
    const std::set<std::string> earlier = check_output_dir(out_dir);
    // The order matters: the folder is checked in full before the first old file is deleted, and
    // the old files go before new ones are written under the same names.
    remove_earlier(out_dir, earlier);
    fs::create_directories(out_dir);
    std::vector<std::string> written;
    for (size_t d = 0; d < m.disks.size(); ++d) {
        const fs::path folder = m.disks[d].folder;
        make_folders(out_dir, folder, written);
        for (const DiskFile& file : disks[d].files) {
            // Kept relative to OUTPUT_DIR, because that is the form mkdist.lst and the check of a
            // later run use.
            const fs::path target = host_path(folder, file.name);
            make_folders(out_dir, target.parent_path(), written);
            write_file(out_dir / target, file.bytes.data(), file.bytes.size());
            // Comes after the file is closed, since writing would set the time anew.
            set_mtime(out_dir / target, file.ftime);
            written.push_back(target.generic_string());
        }
        if (m.disks[d].format) {
            const fs::path image = m.disks[d].folder + ".img";
            write_file(out_dir / image, images[d].data(), images[d].size());
            set_mtime(out_dir / image, m.disks[d].ftime);
            written.push_back(image.generic_string());
        }
    }
    write_file(out_dir / "disks.dat", made.script.data(), made.script.size());
    written.push_back("disks.dat");
    // The list names itself, so that a later run accepts and removes it like the rest.
    written.push_back("mkdist.lst");
    std::string list;
    for (const std::string& path : written)
        list += path + "\n";
    // Written last, when all the paths are known. If a run stops earlier, the files have no list,
    // and a later run refuses the folder until it is cleared by hand.
    write_file(out_dir / "mkdist.lst", list.data(), list.size());
    return made;
}

} // namespace mkdist
