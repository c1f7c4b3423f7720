// The compile pass over a whole INSTALL.DAT, as the main flow runs it on the
// script it found. Input: the script, "\n--\n", the keys that answer its
// welcome block and its errors.
//
// Checks: a script that compiles leaves a plan the install pass can walk:
// output drives that exist, every disk with its label, every entry with its
// name, and lists that end.
#include "install/passes/compile.h"
#include "fuzz/check.h"
#include "fuzz/installer_pc.h"
#include "install/passes/choices.h"

namespace {

bool drive_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

void check_plan(const Project& p) {
    fuzz::check(drive_letter(p.out_drive), "the output drive is a drive");
    fuzz::check(!p.out_drive2 || drive_letter(p.out_drive2), "a second output drive is a drive");
    fuzz::check(p.subdir && p.subdir[0] == '\\', "the directory begins with a backslash");
    size_t entries = 0;
    for (const DiskDef* d = p.disks; d; d = d->next) {
        fuzz::check(d->label != nullptr, "every disk has its label");
        for (const FileDef* f = d->files; f; f = f->next) {
            fuzz::check(file_name(*f)[0] != '\0', "every entry has its name");
            for (const FileDef* m = f->members; m; m = m->next)
                fuzz::check(file_name(*m)[0] != '\0' && ++entries < 100000, "members end");
            fuzz::check(++entries < 100000, "the entries of a disk end");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InstallerPc pc;
    auto parts = fuzz::split(data, size, 2);
    pc.start(parts[1]);
    pc.write('A', "INSTALL.DAT", parts[0]);
    Session& s = pc.session;
    s.project.in_drive = 'A';
    bool compiled = pc.run([&] {
        pc.open_script("A:\\INSTALL.DAT");
        Script script = pc.script();
        compile(script, s.compiling, s.choices);
    });
    if (compiled)
        check_plan(s.project);
    return 0;
}
