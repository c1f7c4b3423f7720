#include "install/script/conditions.h"

#include "install/plan/plan.h" // Project: drives, groups and options
#include "install/screen/chars.h"
#include "install/screen/errors.h" // fatal, syntax_expected, syntax_unexpected
#include "install/script/probes.h" // the value keywords
#include "install/script/reader.h" // tokens, the open @IF blocks
#include "install/script/script.h"

namespace {

// One level looser than the loosest operator: a whole expression.
constexpr int loosest = 11;

// The binding level of an operator token, 1 the tightest; 0 for any other token.
int level_of(int16_t token) {
    switch (token) {
    case TK_MUL:
    case TK_DIV:
        return 1;
    case TK_PLUS:
    case TK_MINUS:
        return 2;
    case TK_LT:
    case TK_GT:
    case TK_LE:
    case TK_GE:
        return 3;
    case TK_EQ:
    case TK_NE:
        return 4;
    case TK_BITAND:
        return 5;
    case TK_BITXOR:
        return 6;
    case TK_BITOR:
        return 7;
    case TK_IN:
        return 8;
    case TK_AND:
        return 9;
    case TK_OR:
        return 10;
    default:
        return 0;
    }
}

// Sums, differences and products wrap in 32 bits, as the machine's long
// arithmetic does, instead of overflowing.
int32_t wrap(uint32_t value) {
    return static_cast<int32_t>(value);
}

bool group_chosen(const Project& p, int line, int32_t value) {
    // A negative value stands for its low 8 bits.
    if (value > 255)
        syntax_expected(line, "a letter");
    auto code = static_cast<uint8_t>(value);
    char letter = upper_char(code);
    // Walking the letters, not searching for one: a code of 0 would find the
    // terminator.
    for (const char* g = p.groups; g && *g; ++g)
        if (*g == letter)
            return true;
    return false;
}

bool option_chosen(const Project& p, int line, int32_t value) {
    if (value > 65535)
        syntax_expected(line, "a 16-bit integer");
    auto number = static_cast<uint16_t>(value);
    for (const OptionNode* o = p.options; o; o = o->next)
        if (o->value == number)
            return true;
    return false;
}

int32_t combine(int16_t op, int32_t left, int32_t right) {
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    switch (op) {
    case TK_MUL:
        return wrap(u(left) * u(right));
    case TK_DIV:
        if (right == 0)
            fatal("attempted division by zero");
        // The one quotient that does not fit wraps to itself.
        if (right == -1)
            return wrap(0u - u(left));
        return left / right;
    case TK_PLUS:
        return wrap(u(left) + u(right));
    case TK_MINUS:
        return wrap(u(left) - u(right));
    case TK_LT:
        return left < right;
    case TK_GT:
        return left > right;
    case TK_LE:
        return left <= right;
    case TK_GE:
        return left >= right;
    case TK_EQ:
        return left == right;
    case TK_NE:
        return left != right;
    case TK_BITAND:
        return left & right;
    case TK_BITXOR:
        return left ^ right;
    case TK_BITOR:
        return left | right;
    case TK_AND:
        return left != 0 && right != 0;
    case TK_OR:
        return left != 0 ? left : right != 0;
    default:
        return 0;
    }
}

// How many evaluations of a subexpression may be open at once: each
// parenthesis opens one, and so does each operator that binds more tightly
// than the one before it. The bound keeps the recursion well inside the DOS
// program's 64 KB stack; the same on every build, so that a script means the
// same everywhere.
constexpr int deepest = 100;

int32_t evaluate_at(Script& s, int level, int depth);
uint32_t operand_at(Script& s, int16_t token, int depth);

// The right-hand side of "[=" names the set the value is tested against.
int32_t membership(Script& s, int32_t value) {
    switch (get_token(s.reader)) {
    case TK_GROUP:
        return group_chosen(s.project, s.reader.line, value);
    case TK_OPTION:
        return option_chosen(s.project, s.reader.line, value);
    default:
        syntax_expected(s.reader.line, "@Group or @Option");
    }
}

// Precedence climbing: operators looser than or as loose as `level` end this
// call, so operators of one level group from the left.
int32_t evaluate_at(Script& s, int level, int depth) {
    if (depth > deepest)
        syntax_too_deep(s.reader.line);
    int32_t value = wrap(operand_at(s, get_token(s.reader), depth));
    for (;;) {
        int16_t token = get_token(s.reader);
        int op_level = level_of(token);
        if (token == TK_RPAREN || (op_level != 0 && op_level >= level)) {
            unget_token(s.reader, token);
            return value;
        }
        if (op_level == 0) {
            if (token == TK_NUMBER)
                syntax_unexpected(s.reader.line, "number");
            if (token == END)
                syntax_unexpected(s.reader.line, "end of file");
            syntax_unexpected(s.reader.line, s.reader.token_text);
        }
        if (token == TK_IN) {
            value = membership(s, value);
            continue;
        }
        // Both sides are always read: the script has to be consumed, so
        // "&&" and "||" evaluate their right-hand side whatever the left.
        value = combine(token, value, evaluate_at(s, op_level, depth + 1));
    }
}

// The closing parenthesis the expression left for its caller.
void close_paren(Reader& r) {
    if (get_token(r) != TK_RPAREN)
        syntax_expected(r.line, ")");
}

// "(" expression ")" after @IF or @ELSEIF.
bool condition(Script& s) {
    expect(s.reader, "(");
    bool result = evaluate_at(s, loosest, 1) != 0;
    close_paren(s.reader);
    return result;
}

enum class Skip {
    to_branch, // a false condition: stop at the branch that is taken
    to_endif,  // a branch was taken: the rest of the block is skipped
};

// Skips tokens of a branch that is not taken. Quoted text is no unit here:
// every at-sign word counts, inside quotes too. Returns whether it stopped at
// the block's @ENDIF (otherwise a branch of the block is entered).
bool skip(Script& s, Skip mode) {
    int nested = 0;
    for (;;) {
        switch (get_token(s.reader)) {
        case END:
            syntax_unexpected(s.reader.line, "end of file");
        case TK_IF:
            ++nested;
            break;
        case TK_ENDIF:
            if (nested == 0)
                return true;
            --nested;
            break;
        case TK_ELSEIF:
            if (nested == 0 && mode == Skip::to_branch && condition(s))
                return false;
            break;
        case TK_ELSE:
            if (nested == 0 && mode == Skip::to_branch)
                return false;
            break;
        default:
            break;
        }
    }
}

void close_block(Reader& r) {
    if (r.open_blocks > 0)
        --r.open_blocks;
}

} // namespace

bool conditional(Script& s, int16_t token) {
    switch (token) {
    case TK_IF:
        ++s.reader.open_blocks;
        if (!condition(s) && skip(s, Skip::to_branch))
            close_block(s.reader);
        return true;
    case TK_ELSEIF:
    case TK_ELSE:
        // The branch the script was reading has ended.
        skip(s, Skip::to_endif);
        close_block(s.reader);
        return true;
    case TK_ENDIF:
        close_block(s.reader);
        return true;
    default:
        return false;
    }
}

uint32_t evaluate(Script& s) {
    return static_cast<uint32_t>(evaluate_at(s, loosest, 1));
}

uint32_t operand(Script& s, int16_t token) {
    return operand_at(s, token, 1);
}

namespace {

uint32_t operand_at(Script& s, int16_t token, int depth) {
    probes_refresh(s.facts);
    Reader& r = s.reader;
    switch (token) {
    case TK_NUMBER:
        return r.number;
    case TK_QUOTE: {
        // The character is read as it stands, without comment removal.
        bool comments = r.comments_removed;
        r.comments_removed = false;
        int16_t c = getch(r);
        r.comments_removed = comments;
        expect(r, "'");
        return static_cast<uint8_t>(c);
    }
    case TK_LPAREN: {
        int32_t value = evaluate_at(s, loosest, depth + 1);
        close_paren(r);
        return static_cast<uint32_t>(value);
    }
    case TK_INDRIVE:
        return static_cast<uint8_t>(s.project.in_drive);
    case TK_OUTDRIVE:
        return static_cast<uint8_t>(s.project.out_drive);
    default:
        if (is_value_keyword(token))
            return probe_value(s, token);
        syntax_unexpected(s.reader.line, "token");
    }
}

} // namespace
