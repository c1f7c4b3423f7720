// Conditions and expressions read from real script files on a PC model's drive.
#include "install/script/script_test_fixture.h"

#include <string>
#include <vector>

namespace {

class Conditions : public ScriptFixture {
  protected:
    Conditions() {
        project.in_drive = 'A';
        project.out_drive = 'D';
    }

    // The value of `expression`, which an @IF would close with ")".
    uint32_t value(const std::string& expression) {
        open(expression + ")");
        uint32_t v = evaluate(in);
        EXPECT_EQ(get_token(reader), TK_RPAREN) << expression;
        return v;
    }

    // What a parser that offers every token to `conditional` gets to read:
    // the words and numbers of the branches taken.
    std::vector<std::string> taken(const std::string& script) {
        open(script);
        std::vector<std::string> seen;
        for (int16_t t; (t = get_token(reader)) != END;)
            if (!conditional(in, t))
                seen.push_back(t == TK_NUMBER ? std::to_string(reader.number) : reader.token_text);
        return seen;
    }

    void choose_options(std::vector<uint16_t> values) {
        for (uint16_t v : values) {
            auto* node = plan_new<OptionNode>("test");
            node->value = v;
            node->next = project.options;
            project.options = node;
        }
    }
};

TEST_F(Conditions, OperatorsByPrecedenceFromTheLeft) {
    project.groups = plan_strdup("AB", "test");
    choose_options({1, 3, 4464});
    struct Case {
        const char* expression;
        int32_t value;
    };
    const Case cases[] = {
        {"1 + 2 == 3", 1},
        {"2 * 3 + 1 > 6 && 1", 1},
        {"7 / 2", 3},
        {"(0 - 7) / 2", -3}, // truncated toward zero
        {"0 - 7 / 2", -3},
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"10 - 2 - 3", 5},
        {"64 / 4 / 2", 8},
        {"0 - 1 < 0", 1}, // signed comparison
        {"3 <= 3 == 3 >= 4", 0},
        {"1 != 2", 1},
        {"6 & 3", 2},
        {"6 ^ 3", 5},
        {"6 | 3", 7},
        {"1 | 2 ^ 3", 1},   // "^" binds tighter than "|"
        {"12 & 10 ^ 1", 9}, // "&" tighter than "^"
        {"5 || 0", 5},
        {"0 || 5", 1},
        {"0 || 0", 0},
        {"3 && 4", 1},
        {"3 && 0", 0},
        {"65535 * 65535", -131071}, // wraps in 32 bits
        {"'A'", 65},
        {"'a' == 97", 1},
        {"'/' + 0", 47},
        {"@INDRIVE", 'A'},
        {"@OUTDRIVE == 'D'", 1},
        {"'B' [= @GROUP", 1},
        {"'b' [= @GROUP", 1},
        {"'C' [= @GROUP", 0},
        {"0 [= @GROUP", 0},
        {"'A' - 256 [= @GROUP", 1}, // a negative value stands for its low 8 bits
        {"'A' [= @GROUP && 3 [= @OPTION", 1},
        {"3 [= @OPTION", 1},
        {"2 [= @OPTION", 0},
        // A number token keeps 16 bits: 70000 reads as 4464.
        {"70000 [= @OPTION", 1},
        {"70000 == 4464", 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(static_cast<int32_t>(value(k.expression)), k.value) << k.expression;
}

TEST_F(Conditions, GroupsFollowTheProject) {
    EXPECT_EQ(value("'B' [= @GROUP"), 0u); // no groups at all
    project.groups = plan_strdup("A", "test");
    EXPECT_EQ(value("'B' [= @GROUP"), 0u);
    EXPECT_EQ(value("'A' [= @GROUP"), 1u);
    EXPECT_EQ(value("3 [= @OPTION"), 0u); // no options
}

TEST_F(Conditions, ExpressionErrors) {
    struct Case {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        // Both sides of "&&" are evaluated.
        {"0 && 1 / 0)", "attempted division by zero"},
        {"1 || 2 / (1 - 1))", "attempted division by zero"},
        {"-1)", "Line: 1 Syntax Error: \"token\" was not expected"},
        {"1 + )", "Line: 1 Syntax Error: \"token\" was not expected"},
        {"\n256 [= @GROUP)", "Line: 2 Syntax Error: \"a letter\" expected but not found"},
        {"65535 + 1 [= @OPTION)",
         "Line: 1 Syntax Error: \"a 16-bit integer\" expected but not found"},
        {"1 [= 2)", "Line: 1 Syntax Error: \"@Group or @Option\" expected but not found"},
        {"1 2)", "Line: 1 Syntax Error: \"number\" was not expected"},
        {"1 @NAME)", "Line: 1 Syntax Error: \"@NAME\" was not expected"},
        {"1 = 1)", "Line: 1 Syntax Error: \"=\" was not expected"},
        {"'AB')", "Line: 1 Syntax Error: \"'\" expected but not found"},
        {"(1 + 2", "Line: 1 Syntax Error: \"end of file\" was not expected"},
    };
    for (const Case& k : cases) {
        std::string screen = error_screen([&] {
            open(k.expression);
            evaluate(in);
        });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.expression << "\n" << screen;
    }
}

TEST_F(Conditions, DeepNestingIsASyntaxErrorOfItsOwn) {
    auto nested = [](int depth, const std::string& inner) {
        return std::string(static_cast<size_t>(depth), '(') + inner +
               std::string(static_cast<size_t>(depth), ')');
    };
    // An @IF's own parenthesis opens the first of the 100 levels.
    EXPECT_EQ(taken("@IF " + nested(100, "1") + " YES @ENDIF"), std::vector<std::string>{"YES"});
    // Every operator that binds more tightly than the one before opens a level too.
    std::string chain = "1 || 1 && 1 | 1 ^ 1 & 1 == 1 < 1 + 1 * (1)";
    EXPECT_EQ(taken("@IF " + nested(90, chain) + " YES @ENDIF"), std::vector<std::string>{"YES"});
    const std::string too_deep[] = {nested(100, "(1)"), nested(1200, "1"), nested(3000, "1"),
                                    nested(91, chain)};
    for (const std::string& expression : too_deep) {
        std::string screen = error_screen([&] { taken("\n@IF " + expression + " YES @ENDIF"); });
        EXPECT_NE(screen.find("Line: 2 Syntax Error: Expression nested too deeply"),
                  std::string::npos)
            << expression.size() << "\n"
            << screen;
    }
}

TEST_F(Conditions, BranchesTakenAndSkipped) {
    struct Case {
        const char* script;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"@IF (1) a @ELSE b @ENDIF c", {"a", "c"}},
        {"@IF (0) a @ELSE b @ENDIF c", {"b", "c"}},
        {"@if (0) a @endif c", {"c"}},
        {"@IF (0) a @ELSEIF (1) b @ELSE c @ENDIF d", {"b", "d"}},
        {"@IF (0) a @ELSEIF (0) b @ELSEIF (2) c @ELSE d @ENDIF e", {"c", "e"}},
        // After a taken branch the next @ELSEIF is skipped, not evaluated.
        {"@IF (1) a @ELSEIF (1 / 0) b @ELSE c @ENDIF d", {"a", "d"}},
        {"@IF (0) a @ELSEIF (1) b @ELSEIF (1 / 0) c @ENDIF d", {"b", "d"}},
        {"@IF (1) a @ELSEIF (0) b @ELSEIF (1 / 0) c @ELSE e @ENDIF d", {"a", "d"}},
        // Unbalanced quotes and unknown at-sign words in a skipped branch.
        {"@IF (0) \"it's @BOGUS ' @ELSE b @ENDIF c", {"b", "c"}},
        // Quoted text is no unit while skipping: the @ENDIF inside ends the branch.
        {"@IF (0) a \"text @ENDIF\" more", {"\"", "more"}},
        // A comment hides its at-sign words.
        {"@IF (0) /* @ENDIF */ a @ENDIF b", {"b"}},
        // A nested block is skipped whole; its @ELSE does not end the skip.
        {"@IF (0) @IF (1) a @ELSE b @ENDIF c @ELSE d @ENDIF e", {"d", "e"}},
        {"@IF (0) @IF (0) a @ELSEIF (1) b @ENDIF @ENDIF e", {"e"}},
        {"@IF (1) @IF (0) a @ELSE b @ENDIF c @ELSE d @ENDIF e", {"b", "c", "e"}},
        {"@IF (0) a @ELSE @IF (1) b @ENDIF c @ENDIF e", {"b", "c", "e"}},
        {"@IF ('A' [= @GROUP) a @ENDIF b", {"b"}},
        {"@ENDIF a", {"a"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(taken(k.script), k.taken) << k.script;
        EXPECT_EQ(reader.open_blocks, 0) << k.script;
    }
}

TEST_F(Conditions, ReaderStopsRightAfterTheBranchBoundary) {
    // Displayed text goes on with the character that follows.
    open("@IF (0) x @ENDIF|rest");
    ASSERT_TRUE(conditional(in, get_token(reader)));
    EXPECT_EQ(peek(reader), '|');
    EXPECT_EQ(reader.open_blocks, 0);

    open("@IF (1 == 1)Hello @ELSE no @ENDIF!");
    ASSERT_TRUE(conditional(in, get_token(reader)));
    EXPECT_EQ(peek(reader), 'H');
    EXPECT_EQ(reader.open_blocks, 1);
    EXPECT_EQ(get_token(reader), TK_STRING);
    ASSERT_TRUE(conditional(in, get_token(reader))); // @ELSE: the rest is skipped
    EXPECT_EQ(peek(reader), '!');
    EXPECT_EQ(reader.open_blocks, 0);

    open("@IF (0) x @ELSE\ty @ENDIF");
    ASSERT_TRUE(conditional(in, get_token(reader)));
    EXPECT_EQ(peek(reader), '\t');
    EXPECT_FALSE(conditional(in, TK_FILE));
}

TEST_F(Conditions, SkippingErrors) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"@IF (0) a\nb\n", "Line: 3 Syntax Error: \"end of file\" was not expected"},
        {"@IF (0) @IF (1) @ENDIF", "Line: 1 Syntax Error: \"end of file\" was not expected"},
        {"@IF 1)", "Line: 1 Syntax Error: \"(\" expected but not found"},
        {"@IF (1 a", "Line: 1 Syntax Error: \"a\" was not expected"},
        {"@IF (0) a @ELSEIF 1", "Line: 1 Syntax Error: \"(\" expected but not found"},
    };
    for (const Case& k : cases) {
        std::string screen = error_screen([&] { taken(k.script); });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.script << "\n" << screen;
    }
}

TEST_F(Conditions, OperandsOfDisplayedText) {
    // A value keyword met in displayed text is read as one operand: the
    // keyword, then its argument.
    c.write("README", "x");
    project.out_drive = 'C';
    open("@OSMAJOR @EXISTS \"@OUTDRIVE:\\\\README\" @EXISTS \"C:\\\\NONE\" rest");
    EXPECT_EQ(operand(in, get_token(reader)), 5u);
    EXPECT_EQ(operand(in, get_token(reader)), 1u);
    EXPECT_EQ(operand(in, get_token(reader)), 0u);
    EXPECT_EQ(get_token(reader), TK_STRING);
    EXPECT_STREQ(reader.token_text, "rest");

    std::string screen = error_screen([&] {
        open("@NAME");
        operand(in, get_token(reader));
    });
    EXPECT_NE(screen.find("Line: 1 Syntax Error: \"token\" was not expected"), std::string::npos)
        << screen;
}

} // namespace
