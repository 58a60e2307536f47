// What every system's ReplacementFile has alike: the target and its temporary name.
#include "ReplacementFile.h"

ReplacementFile::ReplacementFile(std::string target, std::string shownAs)
    : m_target(std::move(target)), m_shownAs(std::move(shownAs)), m_temporary(TemporaryPathFor(m_target))
{
}

std::string ReplacementFile::TemporaryPathFor(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".quorv-part";
}
