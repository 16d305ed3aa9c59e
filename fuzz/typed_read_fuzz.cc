// Row::get<T> for every T, and lookup<T>, over one stored value of any type,
// against the conversion table, which is written out below apart from the
// reads it checks (the storage class as SQL's typeof() names it, the range of
// each integer type as a number): the first byte picks the bound type and the
// column's affinity (which may change the type SQLite stores), the rest is
// the value.

#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "check.h"
#include "db/connection.h"
#include "db/queries.h"
#include "db/row.h"
#include "db/rows.h"
#include "db/statement.h"
#include "reference_utf8.h"
#include "support/connection_handle.h"

namespace scorebridge::db {
namespace {

// Stores one value in an in-memory SQLite table, reads it back through the typed row accessors,
// and aborts when a result differs from what the stored type calls for. The entry point picks the
// binding and table, store replaces the table's row, and raw_value fetches the same row through
// plain SQLite calls as the expected answer. The check functions compare each typed read with that
// answer, and check_lookup_agrees repeats the reads through lookup. Inputs share one connection,
// so the row left by an earlier input has to be deleted first.
constexpr const char* kAffinities[] = {"", " INTEGER", " REAL", " TEXT", " NUMERIC"};
constexpr int kTables = 5;

// A storage class as SQL's typeof() names it, the type a read reports for it,
// and how an error message prints it.
struct StorageClass {
  const char* sql_name;
  StoredType type;
  const char* printed;
};

constexpr StorageClass kInteger{"integer", StoredType::Integer, "Integer"};
constexpr StorageClass kReal{"real", StoredType::Real, "Real"};
constexpr StorageClass kText{"text", StoredType::Text, "Text"};
constexpr StorageClass kBlob{"blob", StoredType::Blob, "Blob"};
constexpr StorageClass kNull{"null", StoredType::Null, "Null"};
constexpr const StorageClass* kStorageClasses[] = {&kInteger, &kReal, &kText, &kBlob, &kNull};

// The conversion table: the storage classes that a read of each type takes
// (any other is an invalid column type), and for an integer read the range
// it holds (beyond it, an integer out of range). A real read takes an
// integer as its nearest real; a text read takes only valid UTF-8.
struct ReadRule {
  bool takes_integer;
  bool takes_real;
  bool takes_text;
  long double min = 0;
  long double max = 0;
};

constexpr ReadRule kAsU32{true, false, false, 0.0L, 4294967295.0L};
constexpr ReadRule kAsI32{true, false, false, -2147483648.0L, 2147483647.0L};
constexpr ReadRule kAsI64{true, false, false, -9223372036854775808.0L, 9223372036854775807.0L};
constexpr ReadRule kAsReal{true, true, false};
constexpr ReadRule kAsText{false, false, true};

template <class T>
constexpr const ReadRule& rule_for() {
  if constexpr (std::is_same_v<T, std::uint32_t>) return kAsU32;
  if constexpr (std::is_same_v<T, std::int32_t>) return kAsI32;
  if constexpr (std::is_same_v<T, std::int64_t>) return kAsI64;
  if constexpr (std::is_same_v<T, double>) return kAsReal;
  if constexpr (std::is_same_v<T, std::string>) return kAsText;
}

struct Stored {
  const StorageClass* storage = &kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

bool takes(const ReadRule& rule, const Stored& stored) {
  return (stored.storage == &kInteger && rule.takes_integer) ||
         (stored.storage == &kReal && rule.takes_real) ||
         (stored.storage == &kText && rule.takes_text);
}

// The lambda runs on the first call only, so later inputs reuse the open connection and its
// tables. Table t0 has a column with no declared type; t1 to t4 take the other affinities in array
// order, so kTables must not exceed the array's length.
Connection& database() {
  static Connection connection = [] {
    auto opened = Connection::open(":memory:");
    FUZZ_CHECK(opened.has_value());
    for (int t = 0; t < kTables; ++t) {
      FUZZ_CHECK(
          execute(*opened, "CREATE TABLE t" + std::to_string(t) + "(v" + kAffinities[t] + ")")
              .has_value());
    }
    return std::move(*opened);
  }();
  return connection;
}

// Copies at most eight bytes in the machine's own byte order. Shorter input leaves the remaining
// bytes zero, and bytes after the eighth are ignored.
std::uint64_t load_u64(const std::uint8_t* data, std::size_t size) {
  std::uint64_t value = 0;
  std::memcpy(&value, data, size < 8 ? size : 8);
  return value;
}

// Leaves exactly one row in the table. The type that ends up stored may differ from the bound one:
// the text "12" put into the INTEGER column becomes the integer 12. That is why the checks rely on
// raw_value and not on bound_type.
void store(sqlite3* db, const std::string& table, int bound_type, const std::uint8_t* data,
           std::size_t size) {
  FUZZ_CHECK(sqlite3_exec(db, ("DELETE FROM " + table).c_str(), nullptr, nullptr, nullptr) ==
             SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (?)").c_str(), -1, &insert,
                                nullptr) == SQLITE_OK);
  const std::uint64_t bits = load_u64(data, size);
  switch (bound_type) {
    case 0:
      sqlite3_bind_null(insert, 1);
      break;
    case 1:
      sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(bits));
      break;
    // Any bit pattern can arrive here, including a NaN, which SQLite stores as NULL.
    case 2: {
      double real = 0;
      std::memcpy(&real, &bits, sizeof real);
      sqlite3_bind_double(insert, 1, real);
      break;
    }
    case 3:
      // The length is passed explicitly, so a zero byte inside the text does not cut it short.
      sqlite3_bind_text(insert, 1, reinterpret_cast<const char*>(data), static_cast<int>(size),
                        SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_blob(insert, 1, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }
  FUZZ_CHECK(sqlite3_step(insert) == SQLITE_DONE);
  sqlite3_finalize(insert);
}

// The stored value as SQLite hands it out, through a statement of our own: its
// storage class by typeof(), its value only through the accessor of that
// class, so that nothing is converted.
Stored raw_value(sqlite3* db, const std::string& table) {
  sqlite3_stmt* stmt = nullptr;
  const std::string select = "SELECT typeof(v), v FROM " + table;
  FUZZ_CHECK(sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr) == SQLITE_OK);
  FUZZ_CHECK(sqlite3_step(stmt) == SQLITE_ROW);
  Stored stored;
  const std::string_view sql_name(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  stored.storage = nullptr;
  for (const StorageClass* storage : kStorageClasses) {
    if (sql_name == storage->sql_name) stored.storage = storage;
  }
  FUZZ_CHECK(stored.storage != nullptr);
  if (stored.storage == &kInteger) {
    stored.integer = sqlite3_column_int64(stmt, 1);
  } else if (stored.storage == &kReal) {
    stored.real = sqlite3_column_double(stmt, 1);
  } else if (stored.storage == &kText) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    stored.bytes.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
  }
  sqlite3_finalize(stmt);
  return stored;
}

void check_type_failure(const DatabaseError& error, const Stored& stored) {
  const auto* kind = error.as<InvalidColumnType>();
  FUZZ_CHECK(kind != nullptr);
  FUZZ_CHECK(kind->column == 0);
  FUZZ_CHECK(kind->name == "v");
  FUZZ_CHECK(kind->type == stored.storage->type);
  FUZZ_CHECK(error.message() == "Invalid column type " + std::string(stored.storage->printed) +
                                    " at index: 0, name: v");
}

template <class T>
void check_integer(const Result<T>& got, const Stored& stored) {
  const ReadRule& rule = rule_for<T>();
  if (!takes(rule, stored)) {
    FUZZ_CHECK(!got);
    check_type_failure(got.error(), stored);
    return;
  }
  // Compared as long double, which holds every 64-bit integer exactly.
  const auto value = static_cast<long double>(stored.integer);
  const bool fits = value >= rule.min && value <= rule.max;
  if (fits) {
    FUZZ_CHECK(got.has_value());
    FUZZ_CHECK(static_cast<long double>(*got) == value);
    return;
  }
  FUZZ_CHECK(!got);
  const auto* kind = got.error().template as<IntegralValueOutOfRange>();
  FUZZ_CHECK(kind != nullptr);
  FUZZ_CHECK(kind->column == 0 && kind->value == stored.integer);
  FUZZ_CHECK(got.error().message() ==
             "Integer " + std::to_string(stored.integer) + " out of range at index 0");
}

void check_real(const Result<double>& got, const Stored& stored) {
  if (!takes(rule_for<double>(), stored)) {
    FUZZ_CHECK(!got);
    check_type_failure(got.error(), stored);
  } else if (stored.storage == &kReal) {
    FUZZ_CHECK(got.has_value());
    FUZZ_CHECK(std::memcmp(&*got, &stored.real, sizeof(double)) == 0);
  } else {
    FUZZ_CHECK(got.has_value());
    // The nearest real: neither neighbour lies closer to the integer.
    const auto exact = static_cast<long double>(stored.integer);
    const long double distance = std::fabs(static_cast<long double>(*got) - exact);
    for (const double toward : {-INFINITY, INFINITY}) {
      const double neighbour = std::nextafter(*got, toward);
      FUZZ_CHECK(distance <= std::fabs(static_cast<long double>(neighbour) - exact));
    }
  }
}

void check_text(const Result<std::string>& got, const Stored& stored) {
  if (!takes(rule_for<std::string>(), stored)) {
    FUZZ_CHECK(!got);
    check_type_failure(got.error(), stored);
    return;
  }
  const auto want = fuzz::reference_decode(stored.bytes);
  if (!want.failure) {
    FUZZ_CHECK(got.has_value());
    FUZZ_CHECK(*got == stored.bytes);
    return;
  }
  FUZZ_CHECK(!got);
  const auto* kind = got.error().as<FromSqlConversionFailure>();
  FUZZ_CHECK(kind != nullptr);
  FUZZ_CHECK(kind->column == 0 && kind->type == StoredType::Text);
  FUZZ_CHECK(kind->failure.valid_up_to == want.failure->valid_up_to);
  FUZZ_CHECK(kind->failure.error_len == want.failure->error_len);
  FUZZ_CHECK(got.error().message() ==
             "Conversion error from type Text at index: 0, " + kind->failure.message());
}

// A lookup reads column 0 of the first row exactly as a row does.
template <class T>
void check_lookup_agrees(Connection& connection, const std::string& select, const Result<T>& read) {
  const Result<T> looked_up = lookup<T>(connection, select);
  // Checked first, so that below both sides hold a value or both hold an error.
  FUZZ_CHECK(looked_up.has_value() == read.has_value());
  if (read) {
    if constexpr (std::is_same_v<T, double>) {
      FUZZ_CHECK(std::memcmp(&*looked_up, &*read, sizeof(T)) == 0);
    } else {
      FUZZ_CHECK(*looked_up == *read);
    }
  } else {
    FUZZ_CHECK(looked_up.error().description() == read.error().description());
  }
}

}  // namespace
}  // namespace scorebridge::db

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace scorebridge::db;
  if (size == 0) return 0;
  const int bound_type = data[0] % 5;
  const std::string table = "t" + std::to_string((data[0] / 5) % kTables);
  Connection& connection = database();
  store(scorebridge::testing::raw_handle(connection), table, bound_type, data + 1, size - 1);

  const std::string select = "SELECT v FROM " + table;
  auto statement = prepare(connection, select);
  FUZZ_CHECK(statement.has_value());
  auto rows = start(std::move(*statement));
  FUZZ_CHECK(rows.has_value());
  auto row = rows->next();
  FUZZ_CHECK(row.has_value() && row->has_value());
  const Stored stored = raw_value(scorebridge::testing::raw_handle(connection), table);
  const Row& current = **row;

  const auto as_u32 = current.get<std::uint32_t>(0);
  const auto as_i32 = current.get<std::int32_t>(0);
  const auto as_i64 = current.get<std::int64_t>(0);
  const auto as_real = current.get<double>(0);
  const auto as_text = current.get<std::string>(0);
  check_integer(as_u32, stored);
  check_integer(as_i32, stored);
  check_integer(as_i64, stored);
  check_real(as_real, stored);
  check_text(as_text, stored);
  // Failed reads leave the iteration usable: it goes on to its end.
  auto end = rows->next();
  FUZZ_CHECK(end.has_value() && !end->has_value());

  // Every error renders; a description names its kind first.
  for (const DatabaseError* error :
       {as_u32 ? nullptr : &as_u32.error(), as_i32 ? nullptr : &as_i32.error(),
        as_i64 ? nullptr : &as_i64.error(), as_real ? nullptr : &as_real.error(),
        as_text ? nullptr : &as_text.error()}) {
    if (error == nullptr) continue;
    FUZZ_CHECK(error->description().rfind(std::string(error->kind_name()), 0) == 0);
    FUZZ_CHECK(error->message().find('\n') == std::string::npos);
  }

  check_lookup_agrees(connection, select, as_u32);
  check_lookup_agrees(connection, select, as_i32);
  check_lookup_agrees(connection, select, as_i64);
  check_lookup_agrees(connection, select, as_real);
  check_lookup_agrees(connection, select, as_text);
  return 0;
}
