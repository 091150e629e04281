// Runs the part of a test that must meet a permission error as an ordinary
// user. Root reads every file and enters every folder whatever its mode, so a
// test run as root (as CI runs) would never reach those errors: there the part
// runs in a child process that first hands the test's folder to the user
// "nobody" and takes that user's ids. Any other user runs the part in place.
#pragma once

#include <filesystem>
#include <functional>

namespace kestravon::test {

// Runs `part` as an ordinary user. As root, `owned` and everything below it
// (links themselves, not what they name) first become the user's; the user
// must be able to reach `owned`, so it should lie in the temporary folder.
// Failures inside `part` (EXPECT_*, ASSERT_*) and a crash of the child count
// as failures of the calling test; `part` changes nothing of the parent's
// memory when it runs in the child.
void as_ordinary_user(const std::filesystem::path& owned, const std::function<void()>& part);

// The same as an account that has no entry in the password database (so no
// home there either), handing it `owned`. Only root can take such an account's
// ids: any other user runs nothing and gets false.
bool as_account_without_entry(const std::filesystem::path& owned, const std::function<void()>& part);

// The home the password database gives this process's user; empty when none.
std::filesystem::path password_database_home();

}  // namespace kestravon::test
