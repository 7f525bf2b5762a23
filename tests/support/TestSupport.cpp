/*
 * Provides a throw-away temporary folder, whole-file writing and reading, and one QObject per
 * test. TestScope makes that object on first use and EndTestScope deletes it. The QPointer then
 * reads null, so the next TestScope call makes a new one.
 */
#include "TestSupport.h"

#include <QObject>
#include <QPointer>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so on success pattern already
    // holds the created folder's path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern;
}

TTempDir::~TTempDir() {
    // Permission bits of test files must not keep the folder alive.
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(FPath, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
}

std::string WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

QPointer<QObject> GTestScope;

} // namespace

QObject* TestScope() {
    if (GTestScope.isNull())
        GTestScope = new QObject;
    return GTestScope.data();
}

void EndTestScope() {
    delete GTestScope.data();
}
