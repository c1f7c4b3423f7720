// The script reader: tokens, numbers, sizes, words, file names and strings
// (with the values of @SUBDIR and the like put in) from a script of bytes.
// Input: one byte N, N bytes that choose the scanners to call in turn, and
// the script.
//
// Checks: a keyword token carries its keyword's text, and a script read as
// tokens alone ends in fewer tokens than twice its bytes.
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    if (size == 0)
        return 0;
    const size_t n = std::min<size_t>(data[0] & 15, size - 1);
    const std::span<const uint8_t> ops(data + 1, n);
    const std::span<const uint8_t> script(data + 1 + n, size - 1 - n);

    pc.start({});
    pc.write('C', "INSTALL.DAT", script);
    Reader& reader = pc.session.reader;
    pc.session.project.subdir = plan_strdup("\\OMBREL\\", "fuzz");
    pc.session.project.out_drive = 'C';
    pc.run([&] {
        pc.open_script("C:\\INSTALL.DAT");
        for (size_t step = 0; step <= 2 * script.size() + 2; ++step) {
            const uint8_t op = static_cast<uint8_t>(ops.empty() ? 0 : ops[step % ops.size()] % 8);
            switch (op) {
            case 0:
            case 1: {
                const bool pushed = reader.token_pushed;
                const int16_t token = get_token(reader);
                if (token == END)
                    return;
                if (!pushed && token >= 1 && token <= keyword_count && token != TK_STRING &&
                    token != TK_NUMBER)
                    fuzz::check(std::strcmp(reader.token_text, keyword_text(token)) == 0,
                                "a keyword token carries its keyword");
                if (op == 1)
                    unget_token(reader, token);
                break;
            }
            case 2:
                get_str(reader);
                break;
            case 3:
                get_fname(reader);
                break;
            case 4:
                get_number(reader);
                break;
            case 5:
                get_size(reader);
                break;
            case 6:
                get_text(reader);
                break;
            case 7:
                if (getch(reader) == END)
                    return;
                break;
            }
        }
        fuzz::check(!ops.empty(), "the tokens of a script end within twice its length");
    });
    return 0;
}
