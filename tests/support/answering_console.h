// A console for tests: at every wait for a key it keeps the screen, lets the
// test answer (type keys, change disks), and ends the run as a headless
// console does when no key was given.
#pragma once

#include "platform/pc/keys.h"
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class AnsweringConsole : public pc::Console {
  public:
    // Called at each wait with the screen; types the answer, or nothing to
    // end the run there.
    std::function<void(pc::Machine&, const std::string& screen)> on_wait;
    std::vector<std::string> screens;    // what each wait showed
    std::vector<std::string> attributes; // the same with attribute rows, when kept
    bool keep_attributes = false;
    int bells = 0;

    void wait_key(pc::Machine& m) override {
        screens.push_back(m.dump_screen());
        if (keep_attributes)
            attributes.push_back(m.dump_screen(true));
        if (on_wait)
            on_wait(m, screens.back());
        if (m.keys_queued() == 0 && !m.break_pending())
            throw pc::InputExhausted(screens.back());
    }
    void poll(pc::Machine&) override {}
    void bell() override { ++bells; }

    // Answers the waits in turn, each with one text of typed keys ("y",
    // "{Down}{Enter}"); after the last the run ends at the next wait.
    void answer(std::vector<std::string> steps) {
        on_wait = [steps = std::move(steps), next = size_t{0}](pc::Machine& m,
                                                               const std::string&) mutable {
            if (next < steps.size())
                type(m, steps[next++]);
        };
    }
    // Answers every wait with the same keys.
    void answer_always(const std::string& keys) {
        on_wait = [keys](pc::Machine& m, const std::string&) { type(m, keys); };
    }
    static void type(pc::Machine& m, const std::string& keys) {
        std::vector<pc::TypedKey> parsed;
        ASSERT_EQ(pc::parse_typed_keys(keys, parsed), "");
        for (const auto& k : parsed)
            m.type_key(k.code);
    }
    // Whether any wait showed `text`.
    bool saw(const std::string& text) const {
        for (const auto& s : screens)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace testing_support
