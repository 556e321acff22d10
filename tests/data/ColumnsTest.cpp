// Batches of columns: every type both ways against the per-value setters, the refusals (native
// and Java's, which change nothing), readers beside a writer, and references over many batches.
#include <atomic>
#include <climits>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "VLXKDMColumns.h"

using namespace corvexa_test;

namespace {

using AT = VLXKDMAttributeType;

// One row's values for every attribute of Sample (SampleAttributes): the lists hold the value
// twice, or nothing when the row is "empty".
struct RowValues {
  // Row 0 and row 2 give every column a value and row 1 gives the extremes; Stage and Apply write
  // this same field into both column 0 and the list in column 7.
  int integer;
  double real;
  std::string text;
  // Whole seconds since 1970, which may be negative. They go in through Seconds() and come back
  // both as a time and as milliseconds (seconds × 1000).
  time_t seconds;
  bool flag;
  // Raw bytes, which may hold NUL or 0xFF, so Bin builds the binary from data and size rather than
  // from a C string.
  std::string bytes;
  // An index into the targets vector the caller passes; each test passes two instances, so only 0
  // and 1 are valid.
  int target;
  // When set, every list column of the row gets an empty list instead of two copies (see Twice).
  bool empty;
};
// Row 1 combines INT_MIN, -1e300, an empty text, empty bytes, a negative time, target 1 and empty
// lists. Row 0's text has an embedded NUL and a four-byte character, and its time is -1.
const RowValues kRows[] = {
    {-7, 0.5, std::string("a\0b\xF0\x9F\x98\x80", 7), -1, true, std::string("\0\xFF", 2), 0, false},
    {INT_MIN, -1e300, "", -3155760000, false, "", 1, true},
    {42, 3.25, "\xC3\xA9t\xC3\xA9", 1700000000, true, "xyz", 0, false},
};

// Passes the size explicitly so embedded NULs survive. The size is narrowed to int.
VLXBinary Bin(const std::string& s) { return VLXBinary(s.data(), static_cast<int>(s.size())); }

// For row 2 with integer 42, Twice gives {42, 42}. For row 1 it gives a default, empty List
// whatever the value.
template <class List, class T>
List Twice(const RowValues& v, const T& value)
{
  // The value is copied twice into the list, so an instance handle appears twice in the instance
  // lists.
  return v.empty ? List() : ListOf<List>({value, value});
}

// The row's values into the batch (columns 0 to 13 are Sample's attributes in order).
void Stage(VLXKDMColumns& b, long r, const RowValues& v, const std::vector<VLXKDMInstance>& targets)
{
  // v.target must index into targets, which holds 0 or 1 entries beyond the first here.
  const VLXKDMInstance& t = targets[v.target];
  // Every setter runs and its code is stored before any check, so one failing setter does not stop
  // the later ones. Elements of a braced list are evaluated in order, from column 0 to column 13.
  const long rcs[] = {
      b.SetInteger(0, r, v.integer),
      b.SetDouble(1, r, v.real),
      b.SetText(2, r, U(v.text)),
      b.SetTime(3, r, Seconds(v.seconds)),
      b.SetBoolean(4, r, v.flag),
      b.SetBinary(5, r, Bin(v.bytes)),
      b.SetInstance(6, r, t),
      b.SetIntegers(7, r, Twice<VLXRawCollint>(v, v.integer)),
      b.SetDoubles(8, r, Twice<VLXRawColldouble>(v, v.real)),
      b.SetTexts(9, r, Twice<VLXListOfVLXUnicodeString>(v, U(v.text))),
      b.SetTimes(10, r, Twice<VLXListValVLXTime>(v, Seconds(v.seconds))),
      b.SetBooleans(11, r, Twice<VLXListValVLXBoolean>(v, VLXBoolean(v.flag))),
      b.SetBinaries(12, r, Twice<VLXListValVLXBinary>(v, Bin(v.bytes))),
      b.SetInstances(13, r, Twice<VLXListValVLXKDMInstance>(v, t)),
  };
  // An ASSERT in a void helper returns only from Stage. The calling test keeps running, with the
  // failure recorded.
  for (long rc : rcs) ASSERT_EQ(VLX_S_OK, rc) << PeekLastError().text;
}

// The same values through the per-value setters.
void Apply(VLXKDMInstance& in, const RowValues& v, const std::vector<VLXKDMInstance>& targets)
{
  const VLXKDMInstance& t = targets[v.target];
  // Same values and the same column order as Stage, so ExpectSameValues can compare attribute by
  // attribute.
  const long rcs[] = {
      in.SetValue(0, v.integer),
      in.SetValue(1, v.real),
      in.SetValue(2, U(v.text)),
      in.SetValue(3, Seconds(v.seconds)),
      in.SetValue(4, VLXBoolean(v.flag)),
      in.SetValue(5, Bin(v.bytes)),
      in.SetValue(6, t),
      in.SetValue(7, Twice<VLXRawCollint>(v, v.integer)),
      in.SetValue(8, Twice<VLXRawColldouble>(v, v.real)),
      in.SetValue(9, Twice<VLXListOfVLXUnicodeString>(v, U(v.text))),
      in.SetValue(10, Twice<VLXListValVLXTime>(v, Seconds(v.seconds))),
      in.SetValue(11, Twice<VLXListValVLXBoolean>(v, VLXBoolean(v.flag))),
      in.SetValue(12, Twice<VLXListValVLXBinary>(v, Bin(v.bytes))),
      in.SetValue(13, Twice<VLXListValVLXKDMInstance>(v, t)),
  };
  for (long rc : rcs) ASSERT_EQ(VLX_S_OK, rc) << PeekLastError().text;
}

// Reset sets the row count before the columns are declared. Columns are added with explicit type
// and multiplicity in SampleAttributes order, so column k is attribute k. The index written to
// column is not used.
VLXKDMColumns& WriteBatch(VLXKDMColumns& b, long rows)
{
  // EXPECT rather than ASSERT, so the reference is still returned for chaining when a step fails.
  EXPECT_EQ(VLX_S_OK, b.Reset(rows));
  long column = -1;
  for (const AttributeShape& a : SampleAttributes())
    EXPECT_EQ(VLX_S_OK, b.AddColumn(U(a.name), a.type, a.multi, column));
  return b;
}

// Columns named only, with no type. After GetValues, the test checks that GetColumn reports each
// attribute's type and multiplicity.
VLXKDMColumns& ReadBatch(VLXKDMColumns& b)
{
  long column = -1;
  for (const AttributeShape& a : SampleAttributes()) EXPECT_EQ(VLX_S_OK, b.AddColumn(U(a.name), column));
  return b;
}

// Every attribute of a and b holds equal values in Java (or neither has one).
void ExpectSameValues(VLXKDMInstance& a, VLXKDMInstance& b)
{
  // Fourteen is the number of Sample attributes staged in Stage, columns 0 to 13.
  for (int p = 0; p < 14; ++p) {
    SCOPED_TRACE(SampleAttributes()[p].name);
    VLXKDMInstanceValue va, vb;
    // Both instances must succeed or fail alike: a value on one side only shows up as unequal
    // return codes.
    const long ra = a.GetValue(p, va), rb = b.GetValue(p, vb);
    ASSERT_EQ(ra, rb);
    // Handles are compared deeply only when there is a value to compare.
    if (ra >= 0) {
      EXPECT_TRUE(DeepEquals(va.GetHandle(), vb.GetHandle()));
    }
  }
}

// The batch read back holds row r's values through the typed getters.
void ExpectRow(const VLXKDMColumns& b, long r, const RowValues& v, const std::vector<VLXKDMInstance>& targets)
{
  // Outputs start at values the expected rows do not all hold, so a getter that writes nothing is
  // more likely to be caught.
  int i = 0;
  double d = 0;
  VLXUnicodeString s;
  VLXTime t;
  long long ms = 0;
  VLXBoolean f = 0;
  VLXBinary bin;
  VLXKDMInstance in;
  VLXRawCollint is;
  VLXRawColldouble ds;
  VLXListOfVLXUnicodeString ss;
  VLXListValVLXTime ts;
  VLXListValVLXBoolean fs;
  VLXListValVLXBinary bs;
  VLXListValVLXKDMInstance ins;
  // Column 3 is read twice, as a time and as milliseconds, to check that both views of the same
  // value agree.
  const long rcs[] = {b.GetInteger(0, r, i),    b.GetDouble(1, r, d),        b.GetText(2, r, s),
                      b.GetTime(3, r, t),       b.GetMilliseconds(3, r, ms), b.GetBoolean(4, r, f),
                      b.GetBinary(5, r, bin),   b.GetInstance(6, r, in),     b.GetIntegers(7, r, is),
                      b.GetDoubles(8, r, ds),   b.GetTexts(9, r, ss),        b.GetTimes(10, r, ts),
                      b.GetBooleans(11, r, fs), b.GetBinaries(12, r, bs),    b.GetInstances(13, r, ins)};
  for (long rc : rcs) ASSERT_EQ(VLX_S_OK, rc) << PeekLastError().text;
  EXPECT_EQ(v.integer, i);
  EXPECT_EQ(v.real, d);
  EXPECT_EQ(v.text, std::string(s.view()));
  EXPECT_EQ(v.seconds, t.Gettime_t());
  // For row 1, this expects seconds × 1000, computed in 64 bits so the product does not overflow.
  EXPECT_EQ(v.seconds * 1000LL, ms);
  EXPECT_EQ(v.flag, f != 0);
  EXPECT_TRUE(Bin(v.bytes) == bin);
  // The instance read back must be the very target staged, not merely an equal one.
  EXPECT_TRUE(in == targets[v.target]);
  EXPECT_TRUE(is == Twice<VLXRawCollint>(v, v.integer));
  EXPECT_TRUE(ds == Twice<VLXRawColldouble>(v, v.real));
  EXPECT_EQ(Texts(Twice<VLXListOfVLXUnicodeString>(v, U(v.text))), Texts(ss));
  EXPECT_TRUE(ts == Twice<VLXListValVLXTime>(v, Seconds(v.seconds)));
  EXPECT_TRUE(fs == Twice<VLXListValVLXBoolean>(v, VLXBoolean(v.flag)));
  EXPECT_TRUE(bs == Twice<VLXListValVLXBinary>(v, Bin(v.bytes)));
  EXPECT_TRUE(ins == Twice<VLXListValVLXKDMInstance>(v, targets[v.target]));
}

// Rows 0 to 2 hold kRows (staged out of order, row 0 twice), row 3 no value: created, they hold
// what the per-value setters give; read back, the getters give them again; the read batch written
// to other instances gives them the same values.
TEST(Columns, EveryTypeCrossesBothWays)
{
  // Two targets first, so column 6 and column 13 have live instances to point at.
  SampleReplica s;
  const std::vector<VLXKDMInstance> targets = {s.Create(), s.Create()};
  VLXKDMColumns batch;
  WriteBatch(batch, 4);
  // Rows are staged in the order 2, 0, 1. Row 0 first gets kRows[2] and then, on the next line,
  // kRows[0], which checks that a later staging replaces an earlier one. Row 3 is never staged.
  for (long r : {2, 0, 1}) Stage(batch, r, kRows[r == 0 ? 2 : r], targets);
  Stage(batch, 0, kRows[0], targets);
  VLXListValVLXKDMInstance created;
  // Creation makes one instance per row, four in all, including the unstaged row 3.
  ASSERT_EQ(VLX_S_OK, batch.CreateInstances(s.model, created)) << PeekLastError().text;
  ASSERT_EQ(4, created.Size());
  for (int r = 0; r < 3; ++r) {
    VLXKDMInstance expected = s.Create();
    Apply(expected, kRows[r], targets);
    // The instance list is indexed from 1 here: created[1] is row 0 and created[4] is row 3.
    ExpectSameValues(created[r + 1], expected);
  }
  VLXKDMInstanceValue none;
  // Row 3 was never given a value, so reading its integer fails.
  EXPECT_LT(created[4].GetValue(0, none), 0);

  VLXKDMColumns read;
  // The read batch's columns are typed from what GetValues reads. It yields one row per listed
  // instance.
  ASSERT_EQ(VLX_S_OK, ReadBatch(read).GetValues(created)) << PeekLastError().text;
  long rows = 0;
  EXPECT_EQ(VLX_S_OK, read.GetRowCount(rows));
  EXPECT_EQ(4, rows);
  for (int r = 0; r < 3; ++r) ExpectRow(read, r, kRows[r], targets);
  // Row 3 has no value in any of the 14 columns, and each column reports the attribute's type and
  // multiplicity.
  for (int p = 0; p < 14; ++p) {
    VLXBoolean has = 9;
    EXPECT_EQ(VLX_S_OK, read.HasValue(p, 3, has));
    EXPECT_EQ(0, has);
    int type = -1;
    VLXBoolean multi = 9;
    VLXUnicodeString name;
    EXPECT_EQ(VLX_S_OK, read.GetColumn(p, name, type, multi));
    EXPECT_EQ(SampleAttributes()[p].type, type);
    EXPECT_EQ(SampleAttributes()[p].multi, multi != 0);
  }

  VLXListValVLXKDMInstance copies;
  // Four fresh instances receive the read rows, and copies[r] is compared with created[r] from
  // index 1 to 4.
  for (int r = 0; r < 4; ++r) copies.Append(s.Create());
  ASSERT_EQ(VLX_S_OK, read.SetValues(copies)) << PeekLastError().text;
  for (int r = 1; r <= 4; ++r) ExpectSameValues(copies[r], created[r]);

  // A model's instances, in set order: the targets, the created, the expected, the copies.
  VLXKDMColumns all;
  long column = -1;
  ASSERT_EQ(VLX_S_OK, all.AddColumn(U("integer"), column));
  // Reads every instance of the model, 13 in all: 2 targets, 4 created, 3 expected and 4 copies.
  // Row 3 is therefore created[2], which was staged from kRows[1], so its integer is INT_MIN.
  ASSERT_EQ(VLX_S_OK, all.GetValues(s.model)) << PeekLastError().text;
  int second = 0;
  EXPECT_EQ(VLX_S_OK, all.GetRowCount(rows));
  EXPECT_EQ(13, rows);
  EXPECT_EQ(VLX_S_OK, all.GetInteger(0, 3, second));
  EXPECT_EQ(kRows[1].integer, second);
  // A list of instances longer than a column's first Java array (16) grows it, keeping the order.
  VLXKDMColumns many;
  VLXListValVLXKDMInstance forty, made;
  // The 40 targets alternate 0, 1, 0, … so that a reordering would show up in the comparison.
  for (int k = 0; k < 40; ++k) forty.Append(targets[k % 2]);
  WriteBatch(many, 1);
  // A one-element list is staged first, and the 40-element list must then replace it rather than
  // extend it.
  ASSERT_EQ(VLX_S_OK, many.SetInstances(13, 0, ListOf<VLXListValVLXKDMInstance>({targets[1]})));
  ASSERT_EQ(VLX_S_OK, many.SetInstances(13, 0, forty));
  ASSERT_EQ(VLX_S_OK, many.CreateInstances(s.model, made));
  VLXListValVLXKDMInstance back;
  // The same batch is reused to read: ReadBatch only adds name-only columns to it.
  ASSERT_EQ(VLX_S_OK, ReadBatch(many).GetValues(made));
  ASSERT_EQ(VLX_S_OK, many.GetInstances(13, 0, back));
  EXPECT_TRUE(back == forty);
  // An empty batch creates nothing and reads nothing.
  VLXKDMColumns empty;
  VLXListValVLXKDMInstance nothing;
  // With zero rows, creation succeeds and hands back an empty list.
  ASSERT_EQ(VLX_S_OK, WriteBatch(empty, 0).CreateInstances(s.model, nothing)) << PeekLastError().text;
  EXPECT_EQ(0, nothing.Size());
  EXPECT_EQ(VLX_S_OK, empty.GetValues(nothing));
  EXPECT_EQ(VLX_S_OK, empty.GetRowCount(rows));
  EXPECT_EQ(0, rows);
  // Milliseconds cross as they are, single and in lists, before 1970 too (to the ends of 64 bits);
  // as a time they round to the nearest second.
  VLXKDMColumns dates;
  WriteBatch(dates, 1);
  // The list includes both ends of 64 bits as well as -1, to check negative milliseconds.
  const std::vector<long long> list = {LLONG_MIN, -62'135'596'800'001, -1, LLONG_MAX};
  ASSERT_EQ(VLX_S_OK, dates.SetMilliseconds(3, 0, -1500));
  ASSERT_EQ(VLX_S_OK, dates.SetMillisecondsList(10, 0, list.data(), static_cast<int>(list.size())));
  // A null array with a count of 1 is refused.
  EXPECT_EQ(VLX_E_INVALIDARG, dates.SetMillisecondsList(10, 0, nullptr, 1));
  ASSERT_EQ(VLX_S_OK, dates.SetValues(ListOf<VLXListValVLXKDMInstance>({targets[0]})));
  ASSERT_EQ(VLX_S_OK, ReadBatch(dates).GetValues(ListOf<VLXListValVLXKDMInstance>({targets[0]})));
  long long ms = 0;
  VLXTime t;
  // Starts as {7}, so a successful read must replace the contents wholesale.
  std::vector<long long> listBack = {7};
  EXPECT_EQ(VLX_S_OK, dates.GetMilliseconds(3, 0, ms));
  EXPECT_EQ(VLX_S_OK, dates.GetTime(3, 0, t));
  EXPECT_EQ(VLX_S_OK, dates.GetMillisecondsList(10, 0, listBack));
  EXPECT_EQ(-1500, ms);
  // -1500 ms reads back as time -1, so here a half second rounds to the later second.
  EXPECT_EQ(-1, t.Gettime_t());
  EXPECT_EQ(list, listBack);
  // Column 3 holds a single date, so the list getter fails. The next line checks that listBack is
  // left untouched.
  EXPECT_LT(dates.GetMillisecondsList(3, 0, listBack), 0);  // a single date is not a list
  EXPECT_EQ(list, listBack);
}

// Each refusal fails with VLX_E_INVALIDARG or the translated Java refusal, its last error naming
// the cause (Java's: the row and attribute), and leaves the replica as it was.
TEST(Columns, RefusalsNameTheCauseAndChangeNothing)
{
  SampleReplica s, other("other");
  // unbuilt is a default instance, used in the last refusal as a null element of the list.
  VLXKDMInstance live = s.Create(), foreign = other.Create(), unbuilt;
  VLXKDMColumns b;
  WriteBatch(b, 3);
  int value = 0;
  VLXListValVLXKDMInstance out;
  VLXKDMModel noModel;
  VLXKDMColumns empty;
  struct Refusal {
    const char* cause;
    std::function<long()> call;
  };
  // Each entry pairs a substring the last error must contain with a call that must fail. The
  // entries share batch b and run in array order, so a staging done in one entry is still present
  // in the later ones.
  const Refusal refusals[] = {
      {"column 1 ('double') holds Double values, not Integer values", [&] { return b.SetInteger(1, 0, 1); }},
      {"the batch has no row 3 (it has 3)", [&] { return b.SetInteger(0, 3, 1); }},
      {"the batch has no column 14 (it has 14)", [&] { return b.SetInteger(14, 0, 1); }},
      {"the text has no bytes or a negative length", [&] { return b.SetText(2, 0, nullptr, 3); }},
      {"the binary has no bytes or a negative length", [&] { return b.SetBinary(5, 0, nullptr, 2); }},
      {"the type 9 is not an attribute type",
       [&] {
         long column = 0;
         return b.AddColumn(U("x"), static_cast<AT::Type>(9), 0, column);
       }},
      {"beyond the range of a Java date", [&] { return b.SetTime(3, 0, Seconds(LLONG_MAX / 100)); }},
      {"row 0 of column 0 ('integer') has no value", [&] { return b.GetInteger(0, 0, value); }},
      {"the list holds 1 instances for the batch's 3 rows",
       [&] { return b.SetValues(ListOf<VLXListValVLXKDMInstance>({live})); }},
      {"a batch has 0 to 2147483638 rows (as many as a Java array can carry), not -1", [&] { return empty.Reset(-1); }},
      {"rows (as many as a Java array can carry), not 2147483647", [&] { return empty.Reset(INT_MAX); }},
      {"the batch has no column to read", [&] { return empty.GetValues(s.model); }},
      {"column 0 ('integer') was added to be read and has not been read",
       [&] {
         long column = 0;
         VLXKDMColumns unread;
         // The comma operator runs Reset and then AddColumn. The column is added to be read but is
         // never read, so creating from it is refused.
         unread.Reset(1), unread.AddColumn(U("integer"), column);
         return unread.CreateInstances(s.model, out);
       }},
      {"Columns.create: model is null", [&] { return b.CreateInstances(noModel, out); }},
      {"row 2, attribute 'Sample.instance'",
       [&] {
         // The instance belongs to other's replica and stays staged in row 2 of b for the entry
         // after this one.
         b.SetInstance(6, 2, foreign);
         return b.CreateInstances(s.model, out);
       }},
      {"row 1, attribute 'integer': the instance is null",
       [&] {
         // Three instances for three rows, but row 1 is a default instance, so the refusal names
         // row 1.
         return b.SetValues(ListOf<VLXListValVLXKDMInstance>({live, unbuilt, live}));
       }},
  };
  VLXUnicodeString before, after;
  // The replica's XML taken before and after all the refusals must match, showing that no refusal
  // changed it.
  ASSERT_EQ(VLX_S_OK, s.replica.GetXml(0, 1, before));
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.cause);
    ClearLastError();
    EXPECT_LT(refusal.call(), 0);
    EXPECT_TRUE(Has(PeekLastError().text, refusal.cause)) << PeekLastError().text;
  }
  ASSERT_EQ(VLX_S_OK, s.replica.GetXml(0, 1, after));
  EXPECT_EQ(std::string(before.view()), std::string(after.view()));
  // No refused creation ever filled out.
  EXPECT_EQ(0, out.Size());
}

// A creation carries identifiers and references to rows of the same batch or to live instances by
// identifier; texts cross as UTF-8 exactly. Each refusal (from Java, naming the row) creates nothing.
TEST(Columns, IdentifiersAndLinksGoInWithTheCreation)
{
  SampleReplica s;
  VLXKDMInstance live = s.Create();
  ASSERT_EQ(VLX_S_OK, live.SetID(U("live")));
  const std::string texts[] = {"", std::string("a\0b", 3), "\xF0\x9F\x98\x80\xC3\xA9"};
  VLXKDMColumns b;
  WriteBatch(b, 3);
  // Row 1 has no identifier. In column 6, row 0 points to batch row 2 and row 1 points to the live
  // instance by identifier. Row 2 is set to live and then to batch row 0, and the later staging
  // wins.
  const long staged[] = {b.SetID(0, U("a")), b.SetID(2, U("c")),          b.SetInstanceRow(6, 0, 2),
                         b.SetInstanceID(6, 1, U("live")), b.SetInstance(6, 2, live), b.SetInstanceRow(6, 2, 0),
                         b.SetText(2, 0, U(texts[0])), b.SetText(2, 1, U(texts[1])), b.SetText(2, 2, U(texts[2])),
                         b.SetTexts(9, 1, ListOf<VLXListOfVLXUnicodeString>({U(texts[2]), U(texts[0])}))};
  for (long rc : staged) ASSERT_EQ(VLX_S_OK, rc) << PeekLastError().text;
  VLXListValVLXKDMInstance made;
  ASSERT_EQ(VLX_S_OK, b.CreateInstances(s.model, made)) << PeekLastError().text;
  ASSERT_EQ(3, made.Size());

  VLXKDMColumns read;
  ASSERT_EQ(VLX_S_OK, ReadBatch(read).AddIDColumn());
  // The model's rows come back as the live instance followed by the three created instances,
  // matching ids and targets below.
  ASSERT_EQ(VLX_S_OK, read.GetValues(s.model)) << PeekLastError().text;  // live, then the three
  const char* const ids[] = {"live", "a", "", "c"};
  // Row 0 leads to made[3] (batch row 2), row 1 to live, and row 2 to made[1] (batch row 0).
  VLXKDMInstance* const targets[] = {&made[3], &live, &made[1]};
  for (long r = 0; r < 4; ++r) {
    VLXUnicodeString id, text;
    ASSERT_EQ(VLX_S_OK, read.GetID(r, id));
    EXPECT_EQ(ids[r], std::string(id.view()));
    // The live instance was never given a text or a link, so only its identifier is checked.
    if (r == 0) continue;
    VLXKDMInstance target;
    ASSERT_EQ(VLX_S_OK, read.GetText(2, r, text));
    EXPECT_EQ(texts[r - 1], std::string(text.view()));
    ASSERT_EQ(VLX_S_OK, read.GetInstance(6, r, target));
    EXPECT_TRUE(target == *targets[r - 1]) << r;
  }
  VLXListOfVLXUnicodeString list;
  ASSERT_EQ(VLX_S_OK, read.GetTexts(9, 2, list));
  // The list {texts[2], ""} is expected to come back as texts[2] followed by "," and nothing after
  // it.
  EXPECT_EQ(texts[2] + ",", Texts(list));

  struct Refusal {
    const char* cause;
    std::function<long(VLXKDMColumns&)> stage;
  };
  const Refusal refusals[] = {
      {"row 1, identifier \"x\": row 0 has it too", [](VLXKDMColumns& c) { return c.SetID(0, U("x")) | c.SetID(1, U("x")); }},
      {"row 1, identifier \"live\": model of class 'Sample' already has a live instance",
       [](VLXKDMColumns& c) { return c.SetID(1, U("live")); }},
      {"row 0, identifier: byte 1 is not valid UTF-8", [](VLXKDMColumns& c) { return c.SetID(0, U("a\xFF")); }},
      {"row 1, attribute 'Sample.instance': the batch row 2 is out of range 0..1",
       [](VLXKDMColumns& c) { return c.SetInstanceRow(6, 1, 2); }},
      {"row 0, attribute 'Sample.instance': no live instance of the replica has the identifier \"nobody\"",
       [](VLXKDMColumns& c) { return c.SetInstanceID(6, 0, U("nobody")); }},
      {"row 1, attribute 'Sample.string': the value: byte 2 is not valid UTF-8",
       [](VLXKDMColumns& c) { return c.SetText(2, 1, U("ok\xC3")); }},
      {"row 0, attribute 'Sample.strings': element 1: byte 0 is not valid UTF-8",
       [](VLXKDMColumns& c) { return c.SetTexts(9, 0, ListOf<VLXListOfVLXUnicodeString>({U("ok"), U("\xED\xA0\x80")})); }},
  };
  VLXUnicodeString before, after;
  ASSERT_EQ(VLX_S_OK, s.replica.GetXml(0, 1, before));
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.cause);
    VLXKDMColumns c;
    // Each cause is staged in a fresh 2-row batch, where staging succeeds and only CreateInstances
    // refuses. For example, batch row 2 is out of the range 0..1.
    ASSERT_EQ(VLX_S_OK, refusal.stage(WriteBatch(c, 2)));
    ClearLastError();
    EXPECT_LT(c.CreateInstances(s.model, made), 0);
    EXPECT_TRUE(Has(PeekLastError().text, refusal.cause)) << PeekLastError().text;
  }
  VLXKDMColumns given;
  ASSERT_EQ(VLX_S_OK, WriteBatch(given, 1).SetID(0, U("y")));
  // Staging an identifier and then writing it onto an existing instance is refused.
  EXPECT_LT(given.SetValues(ListOf<VLXListValVLXKDMInstance>({live})), 0);
  // The XML must be unchanged, showing that none of the refused creations or writes left anything
  // behind.
  ASSERT_EQ(VLX_S_OK, s.replica.GetXml(0, 1, after));
  EXPECT_EQ(std::string(before.view()), std::string(after.view()));
}

// A batch of two billion rows holds what it is given without a buffer for every row: a row past
// the last one given a value has none.
TEST(Columns, AHugeBatchCostsOnlyTheRowsGivenValues)
{
  VLXKDMColumns b;
  long column = -1;
  int value = 0;
  VLXBoolean has = 1;
  // Two billion rows is within the Reset limit shown in the refusals above.
  ASSERT_EQ(VLX_S_OK, b.Reset(2000000000));
  ASSERT_EQ(VLX_S_OK, b.AddColumn(U("n"), VLXKDMAttributeType::Integer, 0, column));
  ASSERT_EQ(VLX_S_OK, b.SetInteger(column, 7, 42));
  ASSERT_EQ(VLX_S_OK, b.GetInteger(column, 7, value));
  // The last row was never given a value, so it has none, while row 7 holds the one value.
  ASSERT_EQ(VLX_S_OK, b.HasValue(column, 1999999999, has));
  EXPECT_EQ(42, value);
  EXPECT_EQ(0, has);
}

// Readers of a model's columns see whole batches only while another thread writes them.
TEST(Columns, ReadersSeeWholeBatchesWhileAnotherThreadWrites)
{
  SampleReplica s;
  // Batch k writes k into all 250 of its rows. A reader that sees whole batches therefore finds r
  // / 250 in row r; for example, row 260 holds 1.
  constexpr int kBatches = 40, kRowsPerBatch = 250;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread writer([&] {
    VLXKDMColumns b;
    long column = -1;
    for (int k = 0; k < kBatches; ++k) {
      b.Reset(kRowsPerBatch);
      b.AddColumn(U("integer"), AT::Integer, 0, column);
      for (int r = 0; r < kRowsPerBatch; ++r) b.SetInteger(0, r, k);
      VLXListValVLXKDMInstance made;
      // A failed creation is also counted as torn.
      if (b.CreateInstances(s.model, made) < 0) ++torn;
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&] {
      VLXKDMColumns b;
      long column = -1, rows = 0;
      b.AddColumn(U("integer"), column);
      // Readers keep reading until the writer finishes, and at least one full read must complete.
      while (!done) {
        // The row count must be a whole number of batches; a read of 0 rows, before the first
        // batch lands, passes this check.
        if (b.GetValues(s.model) < 0 || b.GetRowCount(rows) < 0 || rows % kRowsPerBatch != 0) {
          ++torn;
          continue;
        }
        for (long r = 0; r < rows; ++r) {
          int v = -1;
          if (b.GetInteger(0, r, v) < 0 || v != r / kRowsPerBatch) ++torn;
        }
        ++reads;
      }
    });
  writer.join();
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_GT(reads.load(), 0);
}

// A thousand batches written, read and refused leave the global and local reference counts flat.
TEST(Columns, ReferencesStayFlatOverAThousandBatches)
{
  SampleReplica s;
  const std::vector<VLXKDMInstance> targets = {s.Create(), s.Create()};
  VLXKDMColumns write, read;
  ReadBatch(read);
  auto batch = [&] {
    // Each call resets write and adds its columns again. read keeps the same name-only columns
    // across all calls.
    WriteBatch(write, 2);
    Stage(write, 0, kRows[0], targets);
    Stage(write, 1, kRows[1], targets);
    VLXListValVLXKDMInstance made;
    EXPECT_EQ(VLX_S_OK, write.CreateInstances(s.model, made));
    EXPECT_EQ(VLX_S_OK, read.GetValues(made));
    EXPECT_EQ(VLX_S_OK, write.SetValues(made));
    VLXKDMInstance in;
    VLXListValVLXKDMInstance ins;
    EXPECT_EQ(VLX_S_OK, read.GetInstance(6, 0, in));
    EXPECT_EQ(VLX_S_OK, read.GetInstances(13, 0, ins));
    // Row 0 of write is changed before a SetValues with a default second instance, which must
    // fail. The refused path is counted in the reference totals too.
    write.SetInteger(0, 0, 1);
    EXPECT_LT(write.SetValues(ListOf<VLXListValVLXKDMInstance>({made[1], VLXKDMInstance()})), 0);
  };
  // One call before the baseline, so that references held from then on, after the first batch, are
  // not counted as growth.
  batch();
  const long globals = GlobalRefCount(), locals = LocalRefCount();
  for (int k = 0; k < 1000; ++k) batch();
  EXPECT_EQ(globals, GlobalRefCount());
  EXPECT_EQ(locals, LocalRefCount());
}

}  // namespace
