# Writes OUTPUT: a C++ source that holds the text of every file in FILES,
# found by its file name through StepFile(). Run at build time, so a changed
# script rebuilds the plug-in.
set(body "")
foreach(file IN LISTS FILES)
  file(READ "${file}" text)
  get_filename_component(name "${file}" NAME)
  string(APPEND body "    {\"${name}\", R\"vorsql(${text})vorsql\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the step scripts; do not edit.\n#include \"step_files.hpp\"\n\n#include <cstring>\n\nnamespace vor::vorlane {\n\nnamespace {\nstruct TcStepFile {\n    const char* Name;\n    const char* Text;\n};\nconstexpr TcStepFile kFiles[] = {\n${body}};\n} // namespace\n\nconst char* StepFileText(const char* aName) {\n    for (const TcStepFile& file : kFiles)\n        if (std::strcmp(file.Name, aName) == 0) return file.Text;\n    return nullptr;\n}\n\n} // namespace vor::vorlane\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
