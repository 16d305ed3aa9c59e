#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "run/process.h"
#include "support/game_layouts.h"
#include "support/scripted_platform.h"
#include "support/test_db.h"

namespace scorebridge {
namespace {

// Song packs nest deep, and players keep backups among them: such a file's path
// is far longer than the 260 characters at which Windows' older calls stop, and
// as UTF-8 it takes more than four bytes for each of those 260.
const char* const kPackFolders[] = {
    "曲パック 第一集 ♪ 夏の終わりに聴きたい長い名前のアルバム",
    "Ünïcødé Sönġ Päck — Vøłümé Ⅱ (ディスク 2) 〜 とても長いフォルダ名",
    "和風アレンジ集 〜 幻想の夜明けと星空のメロディー 〜 完全版",
    "譜面フォルダ ★★★ 上級者向け 超高速 BPM 二百四十 エクストラ",
    "バックアップ 二〇二四年 十二月 三十一日 午後十一時五十九分",
    "春夏秋冬 四季折々の風景を描いた叙情的な楽曲を集めた特別編集盤",
    "電子音楽と伝統楽器の融合 〜 和楽器と鍵盤による新しい響きの探求",
    "遥かなる旅路の果てに辿り着いた約束の場所で奏でる最後の旋律集",
    "夜空に輝く無数の星々へ捧げる祈りの歌 〜 第三章 〜 銀河鉄道",
    "吹奏楽と管弦楽のための交響的組曲 〜 風と光と水の三つの情景 〜",
    "思い出の譜面を集めた私だけの特別なフォルダ ♪ 大切に保管すること",
    "最後のフォルダ ♪ データベースの保存先 ♪ ここに古い記録がある",
};

const std::string kDashes = "--------------------------\n";

// The chain of pack folders under `base`, removed on the way out one entry at a
// time: listing a folder this deep is beyond the C runtime's directory calls,
// and so beyond a removal of the whole tree.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& base) : path_(std::filesystem::u8path(base)) {
    for (const char* pack : kPackFolders) {
      path_ /= std::filesystem::u8path(pack);
      std::filesystem::create_directory(path_);
    }
  }
  ~DeepFolder() {
    std::error_code ignored;
    std::filesystem::remove(path_ / "old.db", ignored);
    std::filesystem::remove(path_ / "old.db-journal", ignored);
    std::filesystem::path folder = path_;
    for (std::size_t level = 0; level < std::size(kPackFolders); ++level) {
      std::filesystem::remove(folder, ignored);
      folder = folder.parent_path();
    }
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Wine opens long paths for any program; on Windows itself the machine's
// long-path setting must be on as well.
TEST(LongPathRun, CarriesScoresAndCollectionsFromAFileDeepInTheLibrary) {
  const testing::TempDir dir;
  const DeepFolder folder(dir.path());
  const std::filesystem::path old_file = folder.path() / "old.db";
  const std::string old_path = old_file.u8string();
  ASSERT_GT(old_file.wstring().size(), 300u);
  ASSERT_GT(old_path.size(), 4u * 260u);

  const std::string chart = "songs/" + std::string(kPackFolders[0]) + "/ex.ksh";
  {
    testing::TestDb old_db(old_path);
    old_db.exec(testing::kOldLayout);
    old_db.exec(
        "INSERT INTO maps(rowid, path) VALUES (1, 'songs/a');"
        "INSERT INTO difficulties(rowid, mapid, path) VALUES (1, 1, '" +
        chart +
        "');"
        "INSERT INTO scores(score, crit, near, miss, gauge, gameflags, timestamp, diffid)"
        " VALUES (9000000, 1, 2, 3, 0.5, 0, 1600000000, 1);"
        "INSERT INTO collections VALUES ('deep', 1);");
  }
  const std::string new_path = dir.file("new.db");
  {
    testing::TestDb new_db(new_path);
    new_db.exec(testing::kNewLayout);
    new_db.exec(
        "INSERT INTO folders(rowid, path) VALUES (1, 'songs/a');"
        "INSERT INTO charts(folderid, path, hash) VALUES (1, '" +
        chart + "', 'h1');");
  }
  const std::string old_bytes = testing::file_bytes(old_path);

  testing::ScriptedPlatform p;
  p.choose(old_path);
  p.choose(new_path);
  p.console.input = "\n";
  EXPECT_EQ(run_process(p.platform), 0);

  EXPECT_EQ(p.console.out,
            "select your old db\nselect your new db\n0\nRecovering Scores\n"
            "Added score for chart with hash: h1\nRecovering Collections\nDone!\n" +
                kDashes + "Summary:\nRecovered 1/1 scores\n" +
                "Songs recovered for collection \"deep\": 1/1\n" + kDashes +
                "press return to close...\n");
  EXPECT_EQ(p.console.err, "");
  EXPECT_EQ(testing::file_bytes(old_path), old_bytes);
  testing::TestDb new_db(new_path);
  EXPECT_EQ(new_db.rows("SELECT chart_hash, score, timestamp FROM scores"),
            (std::vector<std::vector<std::string>>{{"h1", "9000000", "1600000000"}}));
}

}  // namespace
}  // namespace scorebridge
