// The songs folder search over pairs of path lists: which replacement of
// leading folders it finds, the two songs folders it names and the paths it
// moves, on Unix and Windows paths, moves between the two, ties, a single
// shared chart, roots deep and shallow, paths whose letters differ in case,
// and paths hundreds of thousands of folders deep.

#include "game/songs_folder_move.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/answer_within.h"

namespace scorebridge::game {
namespace {

struct Expected {
  std::string old_prefix;
  std::string new_prefix;
  std::string old_folder;
  std::string new_folder;
};

struct MoveCase {
  const char* name;
  SongPaths old_paths;
  SongPaths new_paths;
  std::optional<Expected> move;
  // An old path and what the move makes of it, when a move is found.
  std::string old_path;
  std::string moved;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class SongsFolderMoveCase : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SongsFolderMoveCase, FindsTheReplacementAndNamesBothFolders) {
  const MoveCase& c = GetParam();
  const auto move = find_songs_folder_move(c.old_paths, c.new_paths);
  ASSERT_EQ(move.has_value(), c.move.has_value());
  if (!move) return;
  EXPECT_EQ(move->old_prefix, c.move->old_prefix);
  EXPECT_EQ(move->new_prefix, c.move->new_prefix);
  EXPECT_EQ(move->old_folder, c.move->old_folder);
  EXPECT_EQ(move->new_folder, c.move->new_folder);
  EXPECT_EQ(moved_path(*move, c.old_path), c.moved);
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Moves, SongsFolderMoveCase,
    ::testing::Values(
        MoveCase{"UnixFolderMoved",
                 {{"/home/p/songs/A/exh.ksh", "/home/p/songs/B/adv.ksh"}, {"/home/p/songs/A"}},
                 {{"/mnt/m/songs/A/exh.ksh", "/mnt/m/songs/B/adv.ksh"}, {"/mnt/m/songs/A"}},
                 Expected{"/home/p", "/mnt/m", "/home/p/songs", "/mnt/m/songs"},
                 "/home/p/songs/C/nov.ksh",
                 "/mnt/m/songs/C/nov.ksh"},
        MoveCase{"WindowsFolderMovedToAnotherDrive",
                 {{"C:\\g\\songs\\p1\\A\\exh.ksh", "C:\\g\\songs\\p2\\B\\exh.ksh"}, kNone},
                 {{"D:\\songs\\p1\\A\\exh.ksh", "D:\\songs\\p2\\B\\exh.ksh"}, kNone},
                 Expected{"C:\\g", "D:", "C:\\g\\songs", "D:\\songs"},
                 "C:\\g\\songs\\p3\\C\\x.ksh",
                 "D:\\songs\\p3\\C\\x.ksh"},
        MoveCase{
            "WindowsToUnix",
            {{"C:\\Users\\me\\game\\songs\\pack\\song\\x.ksh",
              "C:\\Users\\me\\game\\songs\\other\\tune\\y.ksh"},
             kNone},
            {{"/home/me/game/songs/pack/song/x.ksh", "/home/me/game/songs/other/tune/y.ksh"},
             kNone},
            Expected{"C:\\Users", "/home", "C:\\Users\\me\\game\\songs", "/home/me/game/songs"},
            "C:\\Users\\me\\game\\songs\\pack\\song\\z.ksh",
            "/home/me/game/songs/pack/song/z.ksh"},
        MoveCase{"UnixToWindows",
                 {kNone, {"/home/me/songs/A", "/home/me/songs/B"}},
                 {kNone, {"E:\\songs\\A", "E:\\songs\\B"}},
                 Expected{"/home/me", "E:", "/home/me/songs", "E:\\songs"},
                 "/home/me/songs/A/exh.ksh",
                 "E:\\songs\\A\\exh.ksh"},
        // The old side itself mixes separators; the new side's own way wins.
        MoveCase{"MixedSeparatorsOnTheOldSide",
                 {{"C:\\game/songs\\A/exh.ksh", "C:\\game/songs\\B/exh.ksh"}, kNone},
                 {{"/srv/songs/A/exh.ksh", "/srv/songs/B/exh.ksh"}, kNone},
                 Expected{"C:\\game", "/srv", "C:\\game/songs", "/srv/songs"},
                 "C:\\game/songs\\C\\exh.ksh",
                 "/srv/songs/C/exh.ksh"},
        MoveCase{"OneSharedChartIsEnough",
                 {{"/old/songs/A/exh.ksh", "/old/songs/B/exh.ksh"}, kNone},
                 {{"/new/songs/B/exh.ksh", "/new/songs/Z/exh.ksh"}, kNone},
                 Expected{"/old", "/new", "/old/songs", "/new/songs"},
                 "/old/songs/A/exh.ksh",
                 "/new/songs/A/exh.ksh"},
        // Two replacements with as many votes: the one first in byte order.
        MoveCase{"TieGoesToTheFirstInByteOrder",
                 {{"/a/songs/A/exh.ksh", "/b/songs/B/exh.ksh"}, kNone},
                 {{"/n/songs/A/exh.ksh", "/m/songs/B/exh.ksh"}, kNone},
                 Expected{"/a", "/n", "/a/songs", "/n/songs"},
                 "/a/songs/A/exh.ksh",
                 "/n/songs/A/exh.ksh"},
        MoveCase{"MoreVotesWin",
                 {{"/a/songs/A/exh.ksh", "/b/songs/B/exh.ksh", "/b/songs/C/exh.ksh"}, kNone},
                 {{"/n/songs/A/exh.ksh", "/m/songs/B/exh.ksh", "/m/songs/C/exh.ksh"}, kNone},
                 Expected{"/b", "/m", "/b/songs", "/m/songs"},
                 "/b/songs/D/exh.ksh",
                 "/m/songs/D/exh.ksh"},
        MoveCase{"FromTheDriveRoot",
                 {kNone, {"C:\\A", "C:\\B"}},
                 {kNone, {"D:\\songs\\A", "D:\\songs\\B"}},
                 Expected{"C:", "D:\\songs", "C:\\", "D:\\songs"},
                 "C:\\A\\exh.ksh",
                 "D:\\songs\\A\\exh.ksh"},
        MoveCase{"ToTheFileSystemRoot",
                 {kNone, {"/home/p/songs/A", "/home/p/songs/B"}},
                 {kNone, {"/A", "/B"}},
                 Expected{"/home/p/songs", "", "/home/p/songs", "/"},
                 "/home/p/songs/A",
                 "/A"},
        MoveCase{"DeepRoots",
                 {{"/1/2/3/4/5/6/7/8/songs/A/exh.ksh", "/1/2/3/4/5/6/7/8/songs/B/exh.ksh"}, kNone},
                 {{"/x/songs/A/exh.ksh", "/x/songs/B/exh.ksh"}, kNone},
                 Expected{"/1/2/3/4/5/6/7/8", "/x", "/1/2/3/4/5/6/7/8/songs", "/x/songs"},
                 "/1/2/3/4/5/6/7/8/songs/A/exh.ksh",
                 "/x/songs/A/exh.ksh"},
        // Nothing to find.
        MoveCase{"OnlyChartFileNamesShared",
                 {{"/old/songs/A/exh.ksh"}, kNone},
                 {{"/new/songs/Z/exh.ksh"}, kNone},
                 std::nullopt,
                 "",
                 ""},
        MoveCase{"SamePathsAreNoMove",
                 {{"/songs/A/exh.ksh"}, {"/songs/A"}},
                 {{"/songs/A/exh.ksh"}, {"/songs/A"}},
                 std::nullopt,
                 "",
                 ""},
        MoveCase{"NoPaths", {kNone, kNone}, {kNone, kNone}, std::nullopt, "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// `count` folders, each named `name`, below `root`.
std::string deep_path(const std::string& root, int count, const std::string& name,
                      const std::string& leaf) {
  std::string path = root;
  path.reserve(root.size() + static_cast<std::size_t>(count) * (name.size() + 1) + leaf.size());
  for (int i = 0; i < count; ++i) path += "/" + name;
  return path + leaf;
}

// Old and new paths whose letters differ in case: the whole songs folder is
// named, whatever folder below it holds names already in one case, and
// whether it is one folder in two cases or a folder that moved as well.
struct CaseCase {
  const char* name;
  SongPaths old_paths;
  SongPaths new_paths;
  std::string old_folder;
  std::string new_folder;
  bool folder_moved;
  // The new paths that old ones are found as, a few of each kind.
  SongPaths found;
};

void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.name; }

class SongsFolderLetterCase : public ::testing::TestWithParam<CaseCase> {};

TEST_P(SongsFolderLetterCase, NamesTheSongsFolderAndSaysTheCaseDiffers) {
  const CaseCase& c = GetParam();
  const auto move = find_songs_folder_move(c.old_paths, c.new_paths);
  ASSERT_TRUE(move.has_value());
  EXPECT_TRUE(move->letter_case_differs);
  EXPECT_EQ(move->folder_moved, c.folder_moved);
  EXPECT_EQ(move->old_folder, c.old_folder);
  EXPECT_EQ(move->new_folder, c.new_folder);
  EXPECT_EQ(move->found.charts, c.found.charts);
  EXPECT_EQ(move->found.folders, c.found.folders);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongsFolderLetterCase,
    ::testing::Values(
        // The songs below "Pack A" have names in lower case already: an exact
        // search finds them alone, and named that pack's folder.
        CaseCase{
            "WindowsLibraryStoredInLowerCase",
            {{"C:\\Game\\Songs\\Pack A\\abc\\exh.ksh", "C:\\Game\\Songs\\Pack A\\xyz\\adv.ksh",
              "C:\\Game\\Songs\\Pack B\\Tune\\exh.ksh", "C:\\Game\\Songs\\Pack B\\Song Two\nov.ksh",
              "C:\\Game\\Songs\\Pack C\\Third\\mxm.ksh"},
             {"C:\\Game\\Songs\\Pack A\\abc", "C:\\Game\\Songs\\Pack B\\Tune"}},
            {{"c:\\game\\songs\\pack a\\abc\\exh.ksh", "c:\\game\\songs\\pack a\\xyz\\adv.ksh",
              "c:\\game\\songs\\pack b\\tune\\exh.ksh", "c:\\game\\songs\\pack b\\song two\nov.ksh",
              "c:\\game\\songs\\pack c\\third\\mxm.ksh"},
             {"c:\\game\\songs\\pack a\\abc", "c:\\game\\songs\\pack b\\tune"}},
            "C:\\Game\\Songs",
            "c:\\game\\songs",
            false,
            {{"c:\\game\\songs\\pack a\\abc\\exh.ksh", "c:\\game\\songs\\pack a\\xyz\\adv.ksh",
              "c:\\game\\songs\\pack b\\tune\\exh.ksh"},
             {"c:\\game\\songs\\pack a\\abc", "c:\\game\\songs\\pack b\\tune"}}},
        // No name is in one case already: an exact search finds nothing.
        CaseCase{"UnixPathsInAnotherCase",
                 {{"/home/p/Songs/Pack/Song/Exh.ksh", "/home/p/Songs/Other/Tune/Adv.ksh"}, kNone},
                 {{"/home/p/songs/pack/song/exh.ksh", "/home/p/songs/other/tune/adv.ksh"}, kNone},
                 "/home/p/Songs",
                 "/home/p/songs",
                 false,
                 {{"/home/p/songs/pack/song/exh.ksh", "/home/p/songs/other/tune/adv.ksh"}, kNone}},
        CaseCase{"OnlyTheSongsFolderInAnotherCase",
                 {{"/home/p/Songs/A/exh.ksh", "/home/p/Songs/B/adv.ksh"}, kNone},
                 {{"/home/p/songs/A/exh.ksh", "/home/p/songs/B/adv.ksh"}, kNone},
                 "/home/p/Songs",
                 "/home/p/songs",
                 false,
                 {{"/home/p/songs/A/exh.ksh", "/home/p/songs/B/adv.ksh"}, kNone}},
        CaseCase{
            "MovedToUnixAndStoredInLowerCase",
            {{"C:\\Game\\Songs\\Pack A\\abc\\exh.ksh", "C:\\Game\\Songs\\Pack B\\Tune\\exh.ksh"},
             kNone},
            {{"/home/p/game/songs/pack a/abc/exh.ksh", "/home/p/game/songs/pack b/tune/exh.ksh"},
             kNone},
            "C:\\Game\\Songs",
            "/home/p/game/songs",
            true,
            {{"/home/p/game/songs/pack a/abc/exh.ksh", "/home/p/game/songs/pack b/tune/exh.ksh"},
             kNone}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A move that the exact search explains as well as the search that sets the
// case aside is the exact one's, and says nothing of case: here "Songs" and
// "songs" are part of the folders that moved.
TEST(SongsFolderLetterCase, AMoveThatCaseAddsNothingToIsTheExactOne) {
  const auto move =
      find_songs_folder_move({{"/home/p/Songs/A/exh.ksh", "/home/p/Songs/B/adv.ksh"}, kNone},
                             {{"/mnt/songs/A/exh.ksh", "/mnt/songs/B/adv.ksh"}, kNone});
  ASSERT_TRUE(move.has_value());
  EXPECT_FALSE(move->letter_case_differs);
  EXPECT_TRUE(move->folder_moved);
  EXPECT_EQ(move->old_prefix, "/home/p/Songs");
  EXPECT_EQ(move->new_prefix, "/mnt/songs");
}

// Paths hundreds of thousands of folders deep. Each tail was once hashed on
// its own, which took 41.5 s for 300,000 folders; a regression fails here
// instead of holding the suite for minutes.
TEST(SongsFolderMoveDepth, PathsOfHundredsOfThousandsOfFoldersAreSearchedInLinearTime) {
  constexpr int kFolders = 300'000;
  const SongPaths old_paths{{deep_path("/old", kFolders, "f", "/song/exh.ksh")},
                            {deep_path("/old", kFolders, "f", "/song")}};
  const SongPaths new_paths{{deep_path("/new", kFolders, "f", "/song/exh.ksh")},
                            {deep_path("/new", kFolders, "f", "/song")}};
  const auto answer = testing::answer_within(std::chrono::seconds(20), [old_paths, new_paths] {
    return find_songs_folder_move(old_paths, new_paths);
  });
  ASSERT_TRUE(answer.has_value()) << "the search of a 300,000-folder path did not end within 20 s";
  const auto& move = *answer;
  ASSERT_TRUE(move.has_value());
  EXPECT_EQ(move->old_prefix, "/old");
  EXPECT_EQ(move->new_prefix, "/new");
  EXPECT_EQ(move->old_folder, deep_path("/old", kFolders, "f", ""));
  EXPECT_EQ(move->new_folder, deep_path("/new", kFolders, "f", ""));
}

}  // namespace
}  // namespace scorebridge::game
