// The terminal key decoder. The first byte chooses UTF-8 (bit 0) or Latin-1;
// the rest is what the terminal sent.
//
// Checks: the keys of the bytes fed one at a time are the keys of the bytes
// fed in one read, and after every byte the keys so far begin those; so no
// key comes out of a sequence before it is complete. Every key has a code.
#include "platform/host/keys.h"
#include "fuzz/check.h"

#include <algorithm>
#include <string_view>
#include <vector>

using host::KeyAction;
using host::KeyDecoder;
using host::KeyEvent;
using host::Millis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A read from a terminal is short; longer inputs only repeat the
    // sequences at a quadratic cost of the byte-at-a-time feed.
    if (size == 0 || size > 512)
        return 0;
    const bool utf8 = data[0] & 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Millis now{1000};
    const Millis later = now + host::escape_timeout;

    KeyDecoder whole(utf8);
    std::vector<KeyEvent> all;
    whole.feed(bytes, now, all);
    const size_t before_timeout = all.size();
    whole.tick(later, all);
    fuzz::check(!whole.deadline(), "nothing is pending after the timeout");

    KeyDecoder single(utf8);
    std::vector<KeyEvent> keys;
    for (size_t i = 0; i < bytes.size(); ++i) {
        single.feed(bytes.substr(i, 1), now, keys);
        fuzz::check(keys.size() <= before_timeout &&
                        std::equal(keys.begin(), keys.end(), all.begin()),
                    "the keys of a prefix begin the keys of the whole");
    }
    fuzz::check(keys.size() == before_timeout, "bytes one at a time give the keys of one read");
    single.tick(later, keys);
    fuzz::check(keys == all, "the timeout gives the same keys either way");

    for (const KeyEvent& k : all)
        fuzz::check(k.action != KeyAction::Key || k.code != 0, "every key has a code");
    return 0;
}
