// Checks at link time that a driver image's deepest call chain fits its private stack.
//
//   stack_check NAME STACK_BYTES RESERVED_BYTES ROOT RELOCATIONS CALLGRAPH...
//
// CALLGRAPH are the compiler's call-graph files (g++ -fcallgraph-info=su): one node per
// function with its frame in bytes (return address included) and one edge per call the
// compiler saw, an indirect call going to the node "__indirect_call". RELOCATIONS is the
// output of `readelf -rW` over the image's objects. Its PC-relative relocations in a
// function's section add the direct calls the compiler made without showing them (memcpy for
// a structure copy); its absolute relocations against a function are the functions whose
// address is taken (the command table), which is what an indirect call may reach.
//
// The figure is the deepest chain from ROOT; it must fit in STACK_BYTES less RESERVED_BYTES
// (what the entry stub and the inline assembly push, which no frame shows). A recursion, a
// frame of unbounded size, a call to a function without a frame and an indirect call with no
// known target fail the check, since none of them has a bound.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Function {
    std::string signature; // as the compiler labels it
    long frame = -1;       // bytes; -1 while unknown or unbounded
    bool bounded = true;
    std::set<std::string> callees; // names as written, resolved later
    bool indirect = false;         // makes an indirect call
};

struct Graph {
    std::map<std::string, Function> functions;                 // by the call graph's title
    std::map<std::string, std::vector<std::string>> by_symbol; // symbol name -> titles
    std::set<std::string> address_taken;                       // symbol names
};

// A title is the symbol name, or FILE:NAME for a function local to its file.
std::string symbol_of(const std::string& title) {
    const auto colon = title.rfind(':');
    return colon == std::string::npos ? title : title.substr(colon + 1);
}

// The text of `key: "..."` in a call-graph line.
bool quoted_field(const std::string& line, const std::string& key, std::string& out) {
    const auto at = line.find(key + ": \"");
    if (at == std::string::npos) {
        return false;
    }
    const auto start = at + key.size() + 3;
    const auto end = line.find('"', start);
    if (end == std::string::npos) {
        return false;
    }
    out = line.substr(start, end - start);
    return true;
}

// The label's last line is "N bytes (static)", "(dynamic,bounded)" or "(dynamic)".
void read_frame(const std::string& label, Function& function) {
    function.signature = label.substr(0, label.find("\\n"));
    const auto last = label.rfind("\\n");
    if (last == std::string::npos) {
        return;
    }
    const std::string size = label.substr(last + 2);
    if (size.find(" bytes (") == std::string::npos) {
        return;
    }
    function.frame = std::stol(size);
    function.bounded = size.find("(dynamic)") == std::string::npos;
}

bool read_callgraph(const std::string& path, Graph& graph, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string title;
        std::string label;
        std::string source;
        std::string target;
        if (line.rfind("node:", 0) == 0 && quoted_field(line, "title", title) &&
            quoted_field(line, "label", label)) {
            if (title == "__indirect_call") {
                continue;
            }
            Function candidate;
            read_frame(label, candidate);
            if (candidate.frame < 0) {
                continue; // a function declared here and defined elsewhere
            }
            Function& function = graph.functions[title];
            function.signature = candidate.signature;
            function.frame = candidate.frame;
            function.bounded = candidate.bounded;
            graph.by_symbol[symbol_of(title)].push_back(title);
        } else if (line.rfind("edge:", 0) == 0 && quoted_field(line, "sourcename", source) &&
                   quoted_field(line, "targetname", target)) {
            Function& function = graph.functions[source];
            if (target == "__indirect_call") {
                function.indirect = true;
            } else {
                function.callees.insert(target);
            }
        }
    }
    return true;
}

// The function a relocation names: the symbol itself, or the section of a local function.
std::string relocated_symbol(const std::string& name) {
    return name.rfind(".text.", 0) == 0 ? name.substr(6) : name;
}

void read_relocations(const std::string& path, Graph& graph, std::vector<std::string>& calls_from,
                      std::vector<std::string>& calls_to) {
    std::ifstream in(path);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.rfind("Relocation section '", 0) == 0) {
            const auto start = line.find('\'') + 1;
            section = line.substr(start, line.find('\'', start) - start);
            continue;
        }
        std::istringstream fields(line);
        std::string offset, info, type, value, name;
        if (!(fields >> offset >> info >> type >> value >> name) || type.rfind("R_386_", 0) != 0) {
            continue;
        }
        const std::string symbol = relocated_symbol(name);
        if (type == "R_386_32" || type == "R_386_16") {
            graph.address_taken.insert(symbol);
        } else if ((type == "R_386_PC32" || type == "R_386_PC16") &&
                   section.rfind(".rel.text.", 0) == 0) {
            calls_from.push_back(section.substr(10));
            calls_to.push_back(symbol);
        }
    }
}

class Search {
  public:
    explicit Search(const Graph& graph) : graph_(graph) {
        for (const auto& symbol : graph.address_taken) {
            const auto titles = graph.by_symbol.find(symbol);
            if (titles != graph.by_symbol.end()) {
                indirect_targets_.insert(indirect_targets_.end(), titles->second.begin(),
                                         titles->second.end());
            }
        }
    }

    // The deepest chain from `title` in bytes, or -1 with `error` set.
    long depth(const std::string& title) {
        const auto known = depth_.find(title);
        if (known != depth_.end()) {
            return known->second;
        }
        const auto found = graph_.functions.find(title);
        if (found == graph_.functions.end() || found->second.frame < 0) {
            return fail("calls " + title + ", which has no frame in the call graph");
        }
        const Function& function = found->second;
        if (!function.bounded) {
            return fail(function.signature + " has a stack frame of unbounded size");
        }
        if (!on_path_.insert(title).second) {
            return fail("recursion through " + function.signature);
        }
        long deepest = 0;
        std::string deepest_callee;
        auto visit = [&](const std::string& callee) {
            const long d = depth(callee);
            if (d < 0) {
                return false;
            }
            if (d > deepest) {
                deepest = d;
                deepest_callee = callee;
            }
            return true;
        };
        for (const std::string& callee : resolve(title, function.callees)) {
            if (!visit(callee)) {
                return -1;
            }
        }
        if (function.indirect) {
            if (indirect_targets_.empty()) {
                return fail(function.signature + " makes an indirect call with no known target");
            }
            for (const std::string& callee : indirect_targets_) {
                if (!visit(callee)) {
                    return -1;
                }
            }
        }
        on_path_.erase(title);
        next_[title] = deepest_callee;
        return depth_[title] = function.frame + deepest;
    }

    // The chain `depth` measured, one function a step with its frame.
    std::string chain(const std::string& root) const {
        std::string out;
        for (std::string at = root; !at.empty();) {
            const Function& function = graph_.functions.at(at);
            out += (out.empty() ? "" : " > ") + function.signature + " " +
                   std::to_string(function.frame);
            const auto next = next_.find(at);
            at = next == next_.end() ? std::string() : next->second;
        }
        return out;
    }

    const std::string& error() const { return error_; }

  private:
    long fail(const std::string& message) {
        if (error_.empty()) {
            error_ = message;
        }
        return -1;
    }

    // A callee named by its symbol is every function of that name the caller may mean: the
    // one of the caller's own file when there is one, else all of them.
    std::vector<std::string> resolve(const std::string& caller,
                                     const std::set<std::string>& callees) const {
        std::vector<std::string> out;
        const auto colon = caller.rfind(':');
        const std::string file = colon == std::string::npos ? "" : caller.substr(0, colon + 1);
        for (const std::string& callee : callees) {
            if (graph_.functions.count(callee) != 0 && graph_.functions.at(callee).frame >= 0) {
                out.push_back(callee);
                continue;
            }
            const auto titles = graph_.by_symbol.find(symbol_of(callee));
            if (titles == graph_.by_symbol.end()) {
                out.push_back(callee); // depth() reports it
                continue;
            }
            const std::string local = file + symbol_of(callee);
            if (!file.empty() && graph_.functions.count(local) != 0) {
                out.push_back(local);
            } else {
                out.insert(out.end(), titles->second.begin(), titles->second.end());
            }
        }
        return out;
    }

    const Graph& graph_;
    std::vector<std::string> indirect_targets_;
    std::map<std::string, long> depth_;
    std::map<std::string, std::string> next_;
    std::set<std::string> on_path_;
    std::string error_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: stack_check NAME STACK_BYTES RESERVED_BYTES ROOT RELOCATIONS "
                             "CALLGRAPH...\n");
        return 2;
    }
    const std::string name = argv[1];
    const long stack = std::stol(argv[2]);
    const long reserved = std::stol(argv[3]);
    const std::string root = argv[4];

    Graph graph;
    std::string error;
    for (int i = 6; i < argc; ++i) {
        if (!read_callgraph(argv[i], graph, error)) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
    }
    std::vector<std::string> calls_from;
    std::vector<std::string> calls_to;
    read_relocations(argv[5], graph, calls_from, calls_to);
    // A section's relocations name a function by its symbol; it is the function of that
    // symbol in whichever file defines it.
    for (std::size_t i = 0; i < calls_from.size(); ++i) {
        const auto callers = graph.by_symbol.find(calls_from[i]);
        if (callers == graph.by_symbol.end()) {
            continue; // from code that is not compiled C++ (the entry stub)
        }
        if (graph.by_symbol.count(calls_to[i]) == 0) {
            // Non-PIC code has PC-relative relocations only for calls and jumps.
            std::fprintf(stderr,
                         "%s: stack use has no bound: %s calls %s, which has no frame "
                         "in the call graph\n",
                         name.c_str(), calls_from[i].c_str(), calls_to[i].c_str());
            return 1;
        }
        for (const std::string& caller : callers->second) {
            graph.functions[caller].callees.insert(calls_to[i]);
        }
    }

    const auto roots = graph.by_symbol.find(root);
    if (roots == graph.by_symbol.end() || roots->second.size() != 1) {
        std::fprintf(stderr, "%s: no one function %s in the call graph\n", name.c_str(),
                     root.c_str());
        return 1;
    }
    Search search(graph);
    const long deepest = search.depth(roots->second.front());
    if (deepest < 0) {
        std::fprintf(stderr, "%s: stack use has no bound: %s\n", name.c_str(),
                     search.error().c_str());
        return 1;
    }
    const long room = stack - reserved;
    std::printf("%s: deepest call chain %ld bytes of the %ld the %ld-byte stack leaves beside "
                "the %ld bytes pushed outside compiled frames (%s)\n",
                name.c_str(), deepest, room, stack, reserved,
                search.chain(roots->second.front()).c_str());
    if (deepest > room) {
        std::fprintf(stderr,
                     "%s: the deepest call chain needs %ld bytes, %ld more than the stack has\n",
                     name.c_str(), deepest, deepest - room);
        return 1;
    }
    return 0;
}
