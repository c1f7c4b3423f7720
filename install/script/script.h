// What the script language works with while a script is read: the reader,
// the plan whose choices and drives the conditions test, and the facts of
// the machine behind the value keywords. The parts belong to the run; a pass
// is handed them together.
#pragma once

struct Facts;
struct Project;
struct Reader;

struct Script {
    Reader& reader;
    Project& project;
    Facts& facts;
};
