/*
 * Feeds KeyDecoder the raw bytes a terminal sends and compares the key events it appends with PC
 * key codes. Time is passed in by hand with each call, so nothing here sleeps: feed brings bytes
 * at a given moment, and tick lets time pass without any. Most tests go through decode, which does
 * one feed and a late tick; those about split reads and timeouts drive a decoder themselves, since
 * its state between calls is what they check.
 */
#include "platform/host/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

using Keys = std::vector<KeyEvent>;

// The high byte of a code is the PC scan code and the low byte the character: 0x1E61 is scan code
// 0x1E with 'a' (0x61). Keys without a character, such as Up (0x4800), have a zero low byte.
KeyEvent key(uint16_t code) {
    return {KeyAction::Key, code};
}
// Ctrl-C and the medium change are told apart by their action, so their code stays 0.
const KeyEvent break_key{KeyAction::Break, 0};
const KeyEvent change_medium{KeyAction::ChangeMedium, 0};

// Everything `bytes` decodes to when they arrive in one read and nothing
// follows for long enough.
Keys decode(const std::string& bytes, bool utf8 = true) {
    KeyDecoder decoder(utf8);
    Keys out;
    decoder.feed(bytes, Millis(0), out);
    // A second is well past the escape timeout, so a trailing Esc comes out as a key and an
    // unfinished sequence is given up. Without this tick a lone Esc would still be pending.
    decoder.tick(Millis(1000), out);
    return out;
}

// `term` and `name` only label a failure. The decoder is never told the terminal type, so the
// sequences of these terminals must not clash: Home comes as ESC [ H, ESC [ 1 ~ and ESC [ 7 ~, and
// each gives 0x4700.
struct SequenceCase {
    const char* term; // the terminal type that sends it
    const char* name;
    // In the xterm forms the second parameter is one plus the modifier bits (Shift 1, Alt 2, Ctrl
    // 4), so ESC [ 1 ; 5 D is Ctrl+Left. rxvt changes the final character instead: '^' for Ctrl,
    // '$' for Shift, or a lower-case letter.
    std::string bytes;
    KeyEvent expected;
};

// The sequences the common terminals send, from their terminfo entries and
// their normal (not application) cursor mode.
const SequenceCase sequence_cases[] = {
    {"xterm-256color", "Up (SS3)", "\x1bOA", key(0x4800)},
    {"xterm-256color", "Down (SS3)", "\x1bOB", key(0x5000)},
    {"xterm-256color", "Left (SS3)", "\x1bOD", key(0x4B00)},
    {"xterm-256color", "Right (SS3)", "\x1bOC", key(0x4D00)},
    {"xterm-256color", "Up (CSI)", "\x1b[A", key(0x4800)},
    {"xterm-256color", "Left (CSI)", "\x1b[D", key(0x4B00)},
    {"xterm-256color", "Home (SS3)", "\x1bOH", key(0x4700)},
    {"xterm-256color", "End (SS3)", "\x1bOF", key(0x4F00)},
    {"xterm-256color", "Home (CSI)", "\x1b[H", key(0x4700)},
    {"xterm-256color", "End (CSI)", "\x1b[F", key(0x4F00)},
    {"xterm-256color", "Insert", "\x1b[2~", key(0x5200)},
    {"xterm-256color", "Delete", "\x1b[3~", key(0x5300)},
    {"xterm-256color", "PgUp", "\x1b[5~", key(0x4900)},
    {"xterm-256color", "PgDn", "\x1b[6~", key(0x5100)},
    {"xterm-256color", "F1", "\x1bOP", key(0x3B00)},
    {"xterm-256color", "F4", "\x1bOS", key(0x3E00)},
    {"xterm-256color", "F5", "\x1b[15~", key(0x3F00)},
    {"xterm-256color", "F6", "\x1b[17~", key(0x4000)},
    {"xterm-256color", "F10", "\x1b[21~", key(0x4400)},
    {"xterm-256color", "Ctrl+Left", "\x1b[1;5D", key(0x7300)},
    {"xterm-256color", "Ctrl+Right", "\x1b[1;5C", key(0x7400)},
    {"xterm-256color", "Ctrl+Home", "\x1b[1;5H", key(0x7700)},
    {"xterm-256color", "Ctrl+End", "\x1b[1;5F", key(0x7500)},
    {"xterm-256color", "Ctrl+Up", "\x1b[1;5A", key(0x8D00)},
    {"xterm-256color", "Shift+Up keeps Up", "\x1b[1;2A", key(0x4800)},
    {"xterm-256color", "Alt+Up", "\x1b[1;3A", key(0x9800)},
    {"xterm-256color", "Ctrl+Delete", "\x1b[3;5~", key(0x9300)},
    {"xterm-256color", "Shift+F1", "\x1b[1;2P", key(0x5400)},
    {"xterm-256color", "Ctrl+F5 changes the medium too", "\x1b[15;5~", change_medium},
    {"xterm-256color", "Alt+F10", "\x1b[21;3~", key(0x7100)},
    {"xterm-256color", "Ctrl+F4 changes the medium", "\x1b[1;5S", change_medium},
    {"xterm-256color", "Shift+Tab", "\x1b[Z", key(0x0F00)},
    {"xterm-256color", "Backspace", "\x7f", key(0x0E08)},
    {"xterm-256color", "keypad 7 (application mode)", "\x1bOw", key(0x4737)},
    {"xterm-256color", "keypad Enter (application mode)", "\x1bOM", key(0x1C0D)},
    {"tmux-256color", "Home", "\x1b[1~", key(0x4700)},
    {"tmux-256color", "End", "\x1b[4~", key(0x4F00)},
    {"tmux-256color", "Up", "\x1bOA", key(0x4800)},
    {"tmux-256color", "F2", "\x1bOQ", key(0x3C00)},
    {"tmux-256color", "F9", "\x1b[20~", key(0x4300)},
    {"tmux-256color", "Ctrl+Left", "\x1b[1;5D", key(0x7300)},
    {"tmux-256color", "Ctrl+F4 changes the medium", "\x1b[1;5S", change_medium},
    {"screen", "Home", "\x1b[1~", key(0x4700)},
    {"screen", "End", "\x1b[4~", key(0x4F00)},
    {"screen", "F3", "\x1bOR", key(0x3D00)},
    {"screen", "F8", "\x1b[19~", key(0x4200)},
    {"screen", "Down", "\x1bOB", key(0x5000)},
    {"linux", "F1", "\x1b[[A", key(0x3B00)},
    {"linux", "F5", "\x1b[[E", key(0x3F00)},
    {"linux", "F6", "\x1b[17~", key(0x4000)},
    {"linux", "Up", "\x1b[A", key(0x4800)},
    {"linux", "Right", "\x1b[C", key(0x4D00)},
    {"linux", "Home", "\x1b[1~", key(0x4700)},
    {"linux", "Shift+Tab", "\x1b\t", key(0x0F00)},
    {"rxvt", "Home", "\x1b[7~", key(0x4700)},
    {"rxvt", "End", "\x1b[8~", key(0x4F00)},
    {"rxvt", "F1", "\x1b[11~", key(0x3B00)},
    {"rxvt", "Ctrl+Left", "\x1bOd", key(0x7300)},
    {"rxvt", "Ctrl+Right", "\x1bOc", key(0x7400)},
    {"rxvt", "Ctrl+Home", "\x1b[7^", key(0x7700)},
    {"rxvt", "Ctrl+End", "\x1b[8^", key(0x7500)},
    {"rxvt", "Shift+F1 (Shift-dollar form)", "\x1b[11$", key(0x5400)},
    {"rxvt", "Shift+Up", "\x1b[a", key(0x4800)},
    {"rxvt", "Ctrl+F4 changes the medium", "\x1b[14^", change_medium},
    {"rxvt", "Ctrl+F5 changes the medium too", "\x1b[15^", change_medium},
};

TEST(KeyDecoder, SequencesOfEachTerminalType) {
    for (const SequenceCase& c : sequence_cases) {
        SCOPED_TRACE(std::string(c.term) + ": " + c.name);
        // Comparing the whole list also proves that no byte of the sequence leaks out as a key of
        // its own.
        EXPECT_EQ(decode(c.bytes), Keys{c.expected});
        // The same sequence split after every byte, each part in its own read.
        KeyDecoder decoder;
        Keys out;
        // The longest sequence has seven bytes, so its last one arrives 60 ms after the Esc,
        // inside the timeout. No tick follows: the final byte alone has to complete the key.
        for (size_t i = 0; i < c.bytes.size(); ++i)
            decoder.feed(c.bytes.substr(i, 1), Millis(10 * i), out);
        EXPECT_EQ(out, Keys{c.expected});
    }
}

// Characters are mapped back to the key that types them on a US keyboard, so 'a', 'A' and Ctrl-A
// share scan code 0x1E and differ in the low byte. Alt clears the low byte: x is 0x2D78, Alt-X
// 0x2D00.
TEST(KeyDecoder, OrdinaryKeys) {
    struct Case {
        std::string bytes;
        uint16_t code;
    };
    const Case cases[] = {
        {"\r", 0x1C0D},
        {"\t", 0x0F09},
        {"\x08", 0x0E08},
        {"a", 0x1E61},
        {"A", 0x1E41},
        {"z", 0x2C7A},
        {"1", 0x0231},
        {"!", 0x0221},
        {"0", 0x0B30},
        {" ", 0x3920},
        {"\\", 0x2B5C},
        {"|", 0x2B7C},
        {"/", 0x352F},
        {"?", 0x353F},
        {"~", 0x297E},
        {"=", 0x0D3D},
        {"\"", 0x2822},
        {":", 0x273A},
        {"<", 0x333C},
        {"_", 0x0C5F},
        {"\x01", 0x1E01},  // Ctrl-A
        {"\x06", 0x2106},  // Ctrl-F
        {"\x12", 0x1312},  // Ctrl-R
        {"\x13", 0x1F13},  // Ctrl-S
        {"\x1a", 0x2C1A},  // Ctrl-Z
        {"\x1bx", 0x2D00}, // Alt-X
        {"\x1b"
         "1",
         0x7800}, // Alt-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decode(c.bytes), Keys{key(c.code)});
    }
}

TEST(KeyDecoder, CtrlCIsTheBreakKey) {
    // The literal is in two parts because a hex escape takes in the hex digits after it: "\x03b"
    // would be the single character 0x3B. The break keeps its place between the keys around it.
    EXPECT_EQ(decode("a\x03"
                     "b"),
              (Keys{key(0x1E61), break_key, key(0x3062)}));
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePage437) {
    // No scan code goes with such a character, so the high byte is zero and the low byte is its
    // code page 437 code.
    EXPECT_EQ(decode("\xc3\xa9"), Keys{key(0x0082)});     // é
    EXPECT_EQ(decode("\xe2\x95\x90"), Keys{key(0x00CD)}); // ═
    EXPECT_EQ(decode("\xe2\x82\xac"
                     "a"),
              Keys{key(0x1E61)});                  // € has no code: dropped
    EXPECT_EQ(decode("\xf0\x9f\x98\x80"), Keys{}); // an emoji: dropped
    EXPECT_EQ(decode("\xa9"
                     "a"),
              Keys{key(0x1E61)}); // a stray continuation byte
    // The 'a' is not a continuation byte, so it ends the character begun by 0xC3 and must still
    // count as a key.
    EXPECT_EQ(decode("\xc3"
                     "a"),
              Keys{key(0x1E61)}); // a lead byte cut short
    // A Latin-1 terminal sends é as one byte.
    EXPECT_EQ(decode("\xe9", false), Keys{key(0x0082)});
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
    KeyDecoder decoder;
    Keys out;
    // Two of the three bytes of ═ give nothing yet; the decoder has to hold them until the next
    // feed.
    decoder.feed("\xe2\x95", Millis(0), out);
    EXPECT_TRUE(out.empty());
    decoder.feed("\x90", Millis(5), out);
    EXPECT_EQ(out, Keys{key(0x00CD)});
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    // The sequence is consumed up to its final '~' even though 99 stands for no key; otherwise its
    // digits would arrive as typed characters.
    EXPECT_EQ(decode("\x1b[99~a"), Keys{key(0x1E61)});
    EXPECT_EQ(decode("\x1b[?1;2c"
                     "b"),
              Keys{key(0x3062)});        // a device attributes reply
    EXPECT_EQ(decode("\x1b[I"), Keys{}); // focus in
    EXPECT_EQ(decode("\x1b[1;5;7A"
                     "c"),
              Keys{key(0x2E63)});
    EXPECT_EQ(decode("\x1bOz"), Keys{});
    EXPECT_EQ(decode("\x1b[[Z"), Keys{});
    // A sequence broken by a control character: the control character counts.
    EXPECT_EQ(decode("\x1b[1\r"), Keys{key(0x1C0D)});
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
    EXPECT_EQ(decode("\x1b[A\x1b[B\rq"),
              (Keys{key(0x4800), key(0x5000), key(0x1C0D), key(0x1071)}));
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", Millis(1000), out);
    EXPECT_TRUE(out.empty());
    // The deadline is a moment on the caller's clock, not a duration; TextTerminal::read_keys uses
    // it to limit its sleep.
    ASSERT_EQ(decoder.deadline(), Millis(1000) + escape_timeout);
    // One millisecond short of the deadline nothing comes out; a tick exactly on it, at 1100,
    // releases the Esc.
    decoder.tick(Millis(1099), out);
    EXPECT_TRUE(out.empty());
    decoder.tick(Millis(1100), out);
    EXPECT_EQ(out, Keys{key(0x011B)});
    // With nothing pending there is no deadline, so a caller may wait for input without limit.
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, EscFollowedInTimeStartsASequence) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", Millis(0), out);
    // The parts arrive at 40, 60 and 90 ms, within 100 ms of the Esc, so they continue its
    // sequence.
    decoder.feed("[", Millis(40), out);
    decoder.feed("1;5", Millis(60), out);
    EXPECT_TRUE(out.empty());
    decoder.feed("D", Millis(90), out);
    EXPECT_EQ(out, Keys{key(0x7300)});
}

TEST(KeyDecoder, EscFollowedTooLateIsEscThenTheKey) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", Millis(0), out);
    // No tick comes in between, so feed itself has to notice that the Esc has expired before it
    // looks at the new byte. In time, the same two bytes would be Alt-X (0x2D00).
    decoder.feed("x", Millis(150), out);
    EXPECT_EQ(out, (Keys{key(0x011B), key(0x2D78)}));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAfterTheTimeout) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b[1;5", Millis(0), out);
    decoder.tick(Millis(200), out);
    EXPECT_TRUE(out.empty());
    // Had the sequence survived, this byte would have completed Ctrl+Left (0x7300).
    decoder.feed("D", Millis(210), out);
    EXPECT_EQ(out, Keys{key(0x2044)}); // a plain D: the sequence was gone
}

TEST(KeyDecoder, EscEscIsTwoEscKeys) {
    // A second Esc does not combine with the first as x does for Alt-X; the late tick in decode
    // releases whatever is still waiting.
    EXPECT_EQ(decode("\x1b\x1b"), (Keys{key(0x011B), key(0x011B)}));
}

} // namespace
} // namespace host
