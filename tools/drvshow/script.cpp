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

#include <map>    // field names
#include <vector> // tokens and bytes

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

class Runner {
  public:
    Runner(DriverBackend& backend, std::string& error) : backend_(backend), error_(error) {}

    bool run(const Line& line) {
        line_ = line.number;
        const auto& w = line.words;
        const std::string& name = w[0];
        drv::DriverRequest r{};
        r.data_segment = kDataSegment;
        std::vector<std::uint8_t> data;
        std::vector<std::uint16_t> n;
        auto numbers = [&](std::size_t count, std::size_t extra_max) {
            if (w.size() < count + 1 || w.size() > count + 1 + extra_max) {
                return fail("'" + name + "' takes " + std::to_string(count) + " numbers");
            }
            n.assign(count, 0);
            for (std::size_t i = 0; i < count; ++i) {
                if (!parse_number(w[i + 1], n[i])) {
                    return fail("bad number '" + w[i + 1] + "'");
                }
            }
            return true;
        };
        auto bytes_from = [&](std::size_t first) {
            for (std::size_t i = first; i < w.size(); ++i) {
                std::uint8_t b = 0;
                if (!parse_byte(w[i], b)) {
                    return fail("bad data byte '" + w[i] + "'");
                }
                data.push_back(b);
            }
            return true;
        };
        auto slot = [&](std::uint16_t s) {
            if (s >= kSlotCount) {
                return fail("buffer slot must be 0-5");
            }
            r.data_segment = kSlotSegments[s];
            return true;
        };

        if (name == "setmode") {
            if (!numbers(1, 1)) {
                return false;
            }
            r.command = drv::kCmdSetMode;
            r.option = n[0];
            if (w.size() == 3 && !parse_number(w[2], r.aux1)) {
                return fail("bad number '" + w[2] + "'");
            }
        } else if (name == "pixel") {
            if (!numbers(3, 0)) {
                return false;
            }
            r.command = drv::kCmdPutPixel;
            r.x1 = n[0];
            r.y1 = n[1];
            r.colour = n[2];
        } else if (name == "fill") {
            if (!numbers(5, 0)) {
                return false;
            }
            r.command = drv::kCmdFillRect;
            r.x1 = n[0];
            r.y1 = n[1];
            r.x2 = n[2];
            r.y2 = n[3];
            r.colour = n[4];
        } else if (name == "readblock" || name == "writeblock") {
            if (!numbers(5, 0) || !slot(n[4])) {
                return false;
            }
            r.command = name == "readblock" ? drv::kCmdReadBlock : drv::kCmdWriteBlock;
            r.x1 = n[0];
            r.y1 = n[1];
            r.x2 = n[2];
            r.y2 = n[3];
        } else if (name == "move") {
            if (!numbers(7, 0)) {
                return false;
            }
            r.command = drv::kCmdMoveBlock;
            r.option = n[0];
            r.x1 = n[1];
            r.y1 = n[2];
            r.x2 = n[3];
            r.y2 = n[4];
            r.aux1 = n[5];
            r.aux2 = n[6];
        } else if (name == "bitmap") {
            if (!numbers(7, 0xFFFF) || !bytes_from(8)) {
                return false;
            }
            r.command = drv::kCmdPutBitmap;
            r.option = n[0];
            r.x1 = n[1];
            r.y1 = n[2];
            r.x2 = n[3];
            r.y2 = n[4];
            r.colour = n[5];
            r.aux1 = n[6];
        } else if (name == "pattern") {
            if (w.size() != 33 || !bytes_from(1)) {
                return fail("'pattern' takes 32 data bytes");
            }
            r.command = drv::kCmdSetPattern;
        } else if (name == "upperset") {
            if (!numbers(1, 0)) {
                return false;
            }
            r.command = drv::kCmdSelectUpperSet;
            r.option = n[0];
        } else if (name == "palette") {
            if (!numbers(4, 0)) {
                return false;
            }
            r.command = drv::kCmdPalette;
            r.option = 1;
            r.colour = n[0];
            r.aux1 = n[1];
            r.aux2 = n[2];
            r.aux3 = n[3];
        } else if (name == "text" || name == "styled" || name == "field") {
            const std::size_t count = name == "field" ? 9 : 4;
            if (!line.has_string || w.size() < count + 2 || w[count + 1] != "\"" ||
                (name != "styled" && w.size() != count + 2)) {
                return fail("'" + name + "' takes " + std::to_string(count) +
                            " numbers and a quoted string");
            }
            n.assign(count, 0);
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
                if (!bytes_from(count + 2)) {
                    return false;
                }
                r.attrs_offset = kAttrsOffset;
                r.attrs_segment = kDataSegment;
            }
        } else if (name == "cells") {
            if (!numbers(6, 0)) {
                return false;
            }
            r.command = drv::kCmdFillCells;
            r.x1 = n[0];
            r.y1 = n[1];
            r.x2 = n[2];
            r.y2 = n[3];
            r.colour = n[4];
            r.aux1 = n[5];
        } else if (name == "request") {
            if (!generic(w, r, data)) {
                return false;
            }
        } else {
            return fail("unknown request '" + name + "'");
        }

        if (!data.empty()) {
            backend_.write_memory(kDataSegment, 0, data);
        }
        backend_.write_memory(kRequestSegment, 0, block_bytes(r));
        if (backend_.call(kRequestSegment, 0) == drv::kNotHandled) {
            return fail("the driver did not handle command " + std::to_string(r.command));
        }
        return true;
    }

  private:
    bool fail(const std::string& message) {
        error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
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
