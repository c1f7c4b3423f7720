// The request script runner.
//
// A script is plain text, one request per line; '#' starts a comment and
// blank lines are skipped. Numbers are decimal or 0x-prefixed hexadecimal;
// data bytes are hexadecimal without prefix. The lines:
//
//   setmode OPTION [AUX1]                     SetMode (1)
//   pixel X Y COLOUR                          PutPixel (2)
//   fill X1 Y1 X2 Y2 COLOUR                   FillRect (3)
//   readblock X1 Y1 X2 Y2 SLOT                ReadBlock (5) into buffer slot 0-5
//   writeblock X1 Y1 X2 Y2 SLOT               WriteBlock (6) from buffer slot 0-5
//   move KIND X1 Y1 X2 Y2 WIDTH HEIGHT        MoveBlock (8)
//   bitmap MODE X1 Y1 X2 Y2 COLOUR STRIDE BYTES...   PutBitmap (11), rows of STRIDE bytes
//   pattern BYTES...                          SetPattern (13), 32 bytes
//   upperset OPTION                           SelectUpperSet (14)
//   palette INDEX RED GREEN BLUE              Palette (15) option 1
//   text OPTION X Y COLOUR "STRING"           DrawCellText (4)
//   styled OPTION X Y COLOUR "STRING" [ATTRS...]   DrawStyledText (9); ATTRS are the
//        attribute string's bytes, one per step (none: no attribute string)
//   field OPTION X1 Y1 X2 Y2 COLOUR CURSOR KIND BACKGROUND "STRING"   DrawFieldText (10)
//   cells X1 Y1 X2 Y2 COLOUR CODE             FillCells (12)
//   request COMMAND [FIELD=VALUE...] [BYTES...]  any request; FIELD is one of
//        option x1 y1 x2 y2 colour aux1 aux2 aux3; BYTES go to the data area
//
// A STRING is quoted; inside it \xHH is the byte HH (\x01 the text escape), \n a
// newline, \\ a backslash and \" a quote; the terminating zero is added.
//
// Inline bytes are placed at the start of kDataSegment and `data` points
// there; buffer slot n is the 64 KB segment kSlotSegments[n] (script.h).
#include "tools/drvshow/script.h"

#include "drivers/common/request.h" // the request block layout

#include <algorithm>   // std::min
#include <map>         // field names
#include <string_view> // request names
#include <vector>      // tokens and bytes

namespace drvshow {

namespace {

struct Line {
    std::vector<std::string> words;
    int number;
    // The bytes of the line's quoted string, and whether it has one.
    std::vector<std::uint8_t> string;
    bool has_string = false;
};

bool parse_number(const std::string& text, std::uint16_t& value) {
    try {
        std::size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFF) {
            return false;
        }
        value = static_cast<std::uint16_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool parse_byte(const std::string& text, std::uint8_t& value) {
    try {
        std::size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 16);
        if (used != text.size() || v > 0xFF) {
            return false;
        }
        value = static_cast<std::uint8_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The attribute string of a styled line lies this far into the data area.
constexpr std::uint16_t kAttrsOffset = 0x1000;

// Splits a line into words, a quoted string being one word (kept out of
// `words`, decoded into `string`; its place in the line is marked by a word
// "\""). A '#' outside the string starts a comment. False on a malformed
// string.
bool split_line(const std::string& text, Line& line) {
    std::size_t i = 0;
    std::string word;
    auto flush = [&]() {
        if (!word.empty()) {
            line.words.push_back(word);
            word.clear();
        }
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            break;
        }
        if (c != '"') {
            if (c == ' ' || c == '\t' || c == '\r') {
                flush();
            } else {
                word += c;
            }
            ++i;
            continue;
        }
        flush();
        if (line.has_string) {
            return false;
        }
        line.has_string = true;
        line.words.push_back("\"");
        for (++i;; ++i) {
            if (i >= text.size()) {
                return false;
            }
            if (text[i] == '"') {
                ++i;
                break;
            }
            if (text[i] != '\\') {
                line.string.push_back(static_cast<std::uint8_t>(text[i]));
                continue;
            }
            if (++i >= text.size()) {
                return false;
            }
            if (text[i] == 'n') {
                line.string.push_back('\n');
            } else if (text[i] == 'x') {
                std::uint8_t b = 0;
                if (i + 2 >= text.size() || !parse_byte(text.substr(i + 1, 2), b)) {
                    return false;
                }
                line.string.push_back(b);
                i += 2;
            } else {
                line.string.push_back(static_cast<std::uint8_t>(text[i]));
            }
        }
    }
    flush();
    line.string.push_back(0);
    return true;
}

// The request block as bytes, little-endian words at their offsets.
std::vector<std::uint8_t> block_bytes(const drv::DriverRequest& r) {
    std::vector<std::uint8_t> bytes(sizeof(drv::DriverRequest), 0);
    auto put = [&bytes](std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<std::uint8_t>(value);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(drv::kReqCommand, r.command);
    put(drv::kReqOption, r.option);
    put(drv::kReqX1, r.x1);
    put(drv::kReqY1, r.y1);
    put(drv::kReqX2, r.x2);
    put(drv::kReqY2, r.y2);
    put(drv::kReqColour, r.colour);
    put(drv::kReqDataOffset, r.data_offset);
    put(drv::kReqDataSegment, r.data_segment);
    put(drv::kReqAttrsOffset, r.attrs_offset);
    put(drv::kReqAttrsSegment, r.attrs_segment);
    put(drv::kReqAux1, r.aux1);
    put(drv::kReqAux2, r.aux2);
    put(drv::kReqAux3, r.aux3);
    return bytes;
}

using Field = std::uint16_t drv::DriverRequest::*;

// A request whose line is its numbers, each going to one field of the block in order. A null
// field is a buffer slot: the number chooses the data segment.
struct NumberedForm {
    std::string_view name;
    std::uint16_t command;
    std::vector<Field> fields;
    std::size_t optional = 0;       // how many of the last numbers the line may leave out
    bool data_bytes = false;        // data bytes follow the numbers
    std::uint16_t fixed_option = 0; // the option of a form that takes none
};

const std::vector<NumberedForm>& numbered_forms() {
    using R = drv::DriverRequest;
    static const std::vector<NumberedForm> forms = {
        {"setmode", drv::kCmdSetMode, {&R::option, &R::aux1}, 1},
        {"pixel", drv::kCmdPutPixel, {&R::x1, &R::y1, &R::colour}},
        {"fill", drv::kCmdFillRect, {&R::x1, &R::y1, &R::x2, &R::y2, &R::colour}},
        {"readblock", drv::kCmdReadBlock, {&R::x1, &R::y1, &R::x2, &R::y2, nullptr}},
        {"writeblock", drv::kCmdWriteBlock, {&R::x1, &R::y1, &R::x2, &R::y2, nullptr}},
        {"move",
         drv::kCmdMoveBlock,
         {&R::option, &R::x1, &R::y1, &R::x2, &R::y2, &R::aux1, &R::aux2}},
        {"bitmap",
         drv::kCmdPutBitmap,
         {&R::option, &R::x1, &R::y1, &R::x2, &R::y2, &R::colour, &R::aux1},
         0,
         true},
        {"upperset", drv::kCmdSelectUpperSet, {&R::option}},
        {"palette", drv::kCmdPalette, {&R::colour, &R::aux1, &R::aux2, &R::aux3}, 0, false, 1},
        {"cells", drv::kCmdFillCells, {&R::x1, &R::y1, &R::x2, &R::y2, &R::colour, &R::aux1}},
    };
    return forms;
}

class Runner {
  public:
    Runner(DriverBackend& backend, std::string& error) : backend_(backend), error_(error) {}

    // Builds the line's request block and data, then calls the driver with them.
    bool run(const Line& line) {
        line_ = line.number;
        drv::DriverRequest r{};
        r.data_segment = kDataSegment;
        std::vector<std::uint8_t> data;
        return build(line, r, data) && send(r, data);
    }

  private:
    bool fail(const std::string& message) {
        error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }

    bool build(const Line& line, drv::DriverRequest& r, std::vector<std::uint8_t>& data) {
        const std::string& name = line.words[0];
        for (const NumberedForm& form : numbered_forms()) {
            if (form.name == name) {
                return numbered(form, line.words, r, data);
            }
        }
        if (name == "pattern") {
            if (line.words.size() != 33 || !bytes_from(line.words, 1, data)) {
                return fail("'pattern' takes 32 data bytes");
            }
            r.command = drv::kCmdSetPattern;
            return true;
        }
        if (name == "text" || name == "styled" || name == "field") {
            return text(line, r, data);
        }
        if (name == "request") {
            return generic(line.words, r, data);
        }
        return fail("unknown request '" + name + "'");
    }

    bool send(const drv::DriverRequest& r, const std::vector<std::uint8_t>& data) {
        if (!data.empty()) {
            backend_.write_memory(kDataSegment, 0, data);
        }
        backend_.write_memory(kRequestSegment, 0, block_bytes(r));
        if (backend_.call(kRequestSegment, 0) == drv::kNotHandled) {
            return fail("the driver did not handle command " + std::to_string(r.command));
        }
        return true;
    }

    bool numbered(const NumberedForm& form, const std::vector<std::string>& w,
                  drv::DriverRequest& r, std::vector<std::uint8_t>& data) {
        const std::size_t required = form.fields.size() - form.optional;
        const std::size_t most = form.data_bytes ? 0xFFFF : form.optional;
        if (w.size() < required + 1 || w.size() > required + 1 + most) {
            return fail("'" + w[0] + "' takes " + std::to_string(required) + " numbers");
        }
        r.command = form.command;
        r.option = form.fixed_option;
        const std::size_t given = std::min(form.fields.size(), w.size() - 1);
        for (std::size_t i = 0; i < given; ++i) {
            std::uint16_t value = 0;
            if (!parse_number(w[i + 1], value)) {
                return fail("bad number '" + w[i + 1] + "'");
            }
            if (form.fields[i] != nullptr) {
                r.*(form.fields[i]) = value;
            } else if (value >= kSlotCount) {
                return fail("buffer slot must be 0-5");
            } else {
                r.data_segment = kSlotSegments[value];
            }
        }
        return !form.data_bytes || bytes_from(w, form.fields.size() + 1, data);
    }

    // DrawCellText, DrawStyledText and DrawFieldText: numbers, the quoted string, and for
    // DrawStyledText the attribute bytes.
    bool text(const Line& line, drv::DriverRequest& r, std::vector<std::uint8_t>& data) {
        const auto& w = line.words;
        const std::string& name = w[0];
        const std::size_t count = name == "field" ? 9 : 4;
        if (!line.has_string || w.size() < count + 2 || w[count + 1] != "\"" ||
            (name != "styled" && w.size() != count + 2)) {
            return fail("'" + name + "' takes " + std::to_string(count) +
                        " numbers and a quoted string");
        }
        std::vector<std::uint16_t> n(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (!parse_number(w[i + 1], n[i])) {
                return fail("bad number '" + w[i + 1] + "'");
            }
        }
        data = line.string;
        r.option = n[0];
        r.x1 = n[1];
        r.y1 = n[2];
        if (name == "field") {
            r.command = drv::kCmdDrawFieldText;
            r.x2 = n[3];
            r.y2 = n[4];
            r.colour = n[5];
            r.aux1 = n[6];
            r.aux2 = n[7];
            r.aux3 = n[8];
        } else {
            r.command = name == "text" ? drv::kCmdDrawCellText : drv::kCmdDrawStyledText;
            r.colour = n[3];
        }
        if (name == "styled" && w.size() > count + 2) {
            data.resize(kAttrsOffset);
            if (!bytes_from(w, count + 2, data)) {
                return false;
            }
            r.attrs_offset = kAttrsOffset;
            r.attrs_segment = kDataSegment;
        }
        return true;
    }

    bool bytes_from(const std::vector<std::string>& w, std::size_t first,
                    std::vector<std::uint8_t>& data) {
        for (std::size_t i = first; i < w.size(); ++i) {
            std::uint8_t b = 0;
            if (!parse_byte(w[i], b)) {
                return fail("bad data byte '" + w[i] + "'");
            }
            data.push_back(b);
        }
        return true;
    }

    bool generic(const std::vector<std::string>& w, drv::DriverRequest& r,
                 std::vector<std::uint8_t>& data) {
        if (w.size() < 2 || !parse_number(w[1], r.command)) {
            return fail("'request' needs a command number");
        }
        const std::map<std::string, std::uint16_t drv::DriverRequest::*> fields = {
            {"option", &drv::DriverRequest::option}, {"x1", &drv::DriverRequest::x1},
            {"y1", &drv::DriverRequest::y1},         {"x2", &drv::DriverRequest::x2},
            {"y2", &drv::DriverRequest::y2},         {"colour", &drv::DriverRequest::colour},
            {"aux1", &drv::DriverRequest::aux1},     {"aux2", &drv::DriverRequest::aux2},
            {"aux3", &drv::DriverRequest::aux3},
        };
        for (std::size_t i = 2; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            if (eq == std::string::npos) {
                std::uint8_t b = 0;
                if (!parse_byte(w[i], b)) {
                    return fail("bad data byte '" + w[i] + "'");
                }
                data.push_back(b);
                continue;
            }
            const auto field = fields.find(w[i].substr(0, eq));
            if (field == fields.end()) {
                return fail("unknown field '" + w[i].substr(0, eq) + "'");
            }
            if (!parse_number(w[i].substr(eq + 1), r.*(field->second))) {
                return fail("bad number in '" + w[i] + "'");
            }
        }
        return true;
    }

    DriverBackend& backend_;
    std::string& error_;
    int line_ = 0;
};

} // namespace

bool run_script(std::istream& script, DriverBackend& backend, std::string& error) {
    Runner runner(backend, error);
    std::string text;
    int number = 0;
    while (std::getline(script, text)) {
        ++number;
        Line line{{}, number, {}, false};
        if (!split_line(text, line)) {
            error = "line " + std::to_string(number) + ": malformed string";
            return false;
        }
        if (line.words.empty()) {
            continue;
        }
        if (!runner.run(line)) {
            return false;
        }
    }
    return true;
}

} // namespace drvshow
