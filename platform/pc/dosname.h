// DOS 5's rules for the names in a path: what it makes of one component
// before it looks in a directory or writes an entry there.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The name DOS keeps of one component (no separators, not "." or ".."):
// the name cut to 8 characters and the extension to 3, blanks
// at the end of either dropped as the directory entry's padding, and one
// dot at the end meaning no extension. False for a component DOS refuses:
// a second dot, an empty name, a control character or one of "*+,:;<=>?[]|.
// The case stays as given: the lookup ignores it, and a new entry is made in
// upper case.
bool dos_name_part(std::string_view part, std::string& out);

} // namespace pc
