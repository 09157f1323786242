// Assembling a project's info file from the info files for the packages its
// documents load (data/packages/NAME.zorvet for the package or class NAME),
// topped up with the general file (data/packages.zorvet) and the records
// for TeX and the LaTeX kernel (data/packages/latex.zorvet).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvet {

struct PackageFile {
    const char* name;  // the package or class, as loaded
    const char* text;  // its info file
};

// The info files built into the program, sorted by name; latex is TeX's
// and the LaTeX kernel's.
extern const PackageFile package_file_table[];
extern const size_t package_file_count;
// The general info file, data/packages.zorvet.
extern const char general_info_file[];

// The file for a package or class; null when there is none.
const PackageFile* find_package_file(std::string_view name);

// What an assembled file may hold, so that a user's records and the
// language server's fixes still fit among the 127 records and 9999
// characters that the checker reads.
constexpr int assembled_max_records = 107;
constexpr size_t assembled_max_chars = 7999;

// The packages and classes that a document loads with \usepackage,
// \RequirePackage, \documentclass or \LoadClass, in the order met, each
// once; comments are passed over, and names that no package could have are
// left out.
std::vector<std::string> loaded_packages(std::string_view text);

struct AssembledInfo {
    std::string text;                   // the info file
    int records = 0;                    // the records in it
    std::vector<std::string> taken;     // the package files taken, in order
    std::vector<std::string> left_out;  // those that did not fit whole
};

// The info file for documents that load these packages: the file of each
// package that has one, each followed by the files of the packages it loads
// itself (its "% loads:" line), whole; a file that does not fit whole within
// the limits above is left out, and the next ones are still tried. Then, as
// room allows, the records of the general file and of TeX and the LaTeX
// kernel, in their order. No record comes twice.
AssembledInfo assemble_info_file(const std::vector<std::string>& packages);

}  // namespace zorvet
