// The FASTA reader: headers, wrapped and lower-case sequences, gaps, line
// ends, refusals with their line; the checks that make an alignment of named
// samples; gzip input.
#include "tools/formats/FASTA.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#if defined(KELVO_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace {

using formats::Fasta_record;

TEST(Fasta, RecordsNamedByTheFirstWordOfTheirHeader) {
  const std::string text =
      "\n>alpha some description\nACGT\nac-g\r\n\n>\tbeta\r\nTT..AA\n  GG CC\n>gamma|x y\nNRYacgt?\n"
      ">Mus_\xc3\xa9pervier\nACGT\n";
  std::vector<Fasta_record> records;
  std::string error;
  ASSERT_EQ(formats::read_fasta(text, records, error), 0) << error;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].name, "alpha");
  // Two lines joined: "ACGT" and "ac-g\r" lose their line ends and the second is raised to upper
  // case.
  EXPECT_EQ(records[0].columns, "ACGTAC-G");
  EXPECT_EQ(records[0].line, 2u);
  EXPECT_EQ(records[1].name, "beta");
  // Each '.' becomes '-', and the blanks before and inside "  GG CC" are dropped.
  EXPECT_EQ(records[1].columns, "TT--AAGGCC");
  EXPECT_EQ(records[2].name, "gamma|x");
  EXPECT_EQ(records[2].columns, "NRYACGT?");
  EXPECT_EQ(records[3].name, "Mus_\xc3\xa9pervier");   // UTF-8 names stand as they are
}

TEST(Fasta, RefusalsNameTheirLine) {
  // The texts are std::string because one of them holds a NUL byte: its length is given as 16,
  // since a plain literal would end at the NUL. A missing sequence is reported at the line of the
  // record's header, not where the reader notices it. A sequence of gaps alone counts as one: in
  // the case with "--" it is b that is refused, not a.
  const struct { std::string text; const char* error; } cases[] = {
      {"ACGT\n>a\nACGT\n", "line 1: text before the first header line ('>')"},
      {">a\nACGT\n> \nACGT\n", "line 3: a header without a name"},
      {">a\nAC*T\n", "line 2: '*' in the sequence of a"},
      {">a\nAC1T\n", "line 2: '1' in the sequence of a"},
      {">a\nAC\x01T\n", "line 2: byte 0x01 in the sequence of a"},
      // names saved in cp1252 (an e acute, an en dash), named by their record
      {">a\nACGT\n>Souris_\xe9 t\nACGT\n",
       "line 3: the name of record 2 is not UTF-8 (byte 0xe9 after 'Souris_'); convert the file to UTF-8 first, "
       "for instance with iconv -f cp1252 -t utf-8"},
      {">\x96x\nACGT\n",
       "line 1: the name of record 1 is not UTF-8 (byte 0x96 at its start); convert the file to UTF-8 first, "
       "for instance with iconv -f cp1252 -t utf-8"},
      {std::string(">a\nACGT\n>A\0b\nACGT\n", 16), "line 3: the header line holds a NUL byte, which no name may hold"},
      {">a\n>b\nACGT\n", "line 1: a has no sequence"},
      {">a\nACGT\n>b\n", "line 3: b has no sequence"},
      {">a\n--\n>b\n", "line 3: b has no sequence"},
      {"", "no FASTA record"},
      {"\n\n", "no FASTA record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Fasta_record> records;
    std::string error;
    EXPECT_EQ(formats::read_fasta(c.text, records, error), 1);
    EXPECT_EQ(error, c.error);
  }
}

TEST(Alignment, NamedSamplesOfEqualLength) {
  auto records = [](std::vector<std::pair<std::string, std::string>> rows) {
    std::vector<Fasta_record> out;
    unsigned line = 1;
    for (auto& [name, columns] : rows) out.push_back({name, columns, line++});
    return out;
  };
  // An empty error marks rows that must be accepted. In the case of long names both have one
  // column, so that the length check cannot refuse them first; 40000 + 30000 bytes and one more
  // for each name make the 70002 of the message.
  const struct {
    std::vector<Fasta_record> records;
    const char* error;
  } cases[] = {
      {records({{"a", "ACGT"}, {"b", "AC-T"}}), ""},
      {records({{"a", "ACGT"}}), "one sequence; a digest compares two or more"},
      {records({{"a", "ACGT"}, {"b", "ACG"}}), "line 2: b has 3 columns, a 4: the sequences must be aligned"},
      {records({{"a", "ACGT"}, {"a", "ACGT"}}), "line 2: the name a is given twice"},
      {records({{"a,b", "ACGT"}, {"c", "ACGT"}}),
       "line 1: the name a,b holds ',' or ')', which end a name in kelvo's sample list"},
      {records({{"a", "ACGT"}, {"b)", "ACGT"}}),
       "line 2: the name b) holds ',' or ')', which end a name in kelvo's sample list"},
      {records({{std::string(40000, 'x'), "A"}, {std::string(30000, 'y'), "A"}}),
       "the names take 70002 bytes; kelvo holds at most 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_EQ(formats::check_alignment(c.records, 256, error), *c.error == '\0' ? 0 : 1);
    EXPECT_EQ(error, c.error);
  }
  // One record over the limit of 256 passed below, s0 to s256. Dropping the last leaves exactly
  // 256, which must be accepted: the limit itself is still allowed.
  std::vector<Fasta_record> many;
  // Appended rather than "s" + to_string(k), which GCC 12 warns of falsely (-Wrestrict).
  for (unsigned k = 0; k < 257; ++k) {
    many.push_back({std::string("s").append(std::to_string(k)), "ACGT", k + 1});
  }
  std::string error;
  EXPECT_EQ(formats::check_alignment(many, 256, error), 1);
  EXPECT_EQ(error, "257 sequences; kelvo reads at most 256");
  many.pop_back();
  EXPECT_EQ(formats::check_alignment(many, 256, error), 0);
}

// Text fed a byte at a time reads as the whole: a header or a refusal cut
// across pieces stays one.
TEST(Fasta, PiecesOfAnySizeReadAsTheWhole) {
  // The third text is refused in the middle of a line, and the last stops inside a header without
  // a line end, so that its end is known only once finish() is called.
  const std::string texts[] = {">a desc\nAC-g\n\n>b\r\nA?CT\n", ">a\nACGT\n>A\xff\nACGT\n", ">a\nAC*T\n", ">a"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::vector<formats::Fasta_record> whole, pieces;
    std::string whole_error, pieces_error;
    const int expected = formats::read_fasta(text, whole, whole_error);
    formats::Fasta_reader reader(pieces);
    bool fine = true;
    // Once a piece is refused, the && keeps both further pieces and finish() from being called, so
    // pieces_error stays the text of the first refusal.
    for (char c : text) fine = fine && reader.feed(&c, 1, pieces_error);
    fine = fine && reader.finish(pieces_error);
    EXPECT_EQ(fine ? 0 : 1, expected);
    EXPECT_EQ(pieces_error, whole_error);
    // Compared for refused texts too: the records gathered before a refusal must not depend on how
    // the text was cut.
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(pieces[k].name, whole[k].name);
      EXPECT_EQ(pieces[k].columns, whole[k].columns);
    }
  }
}

// A line of many bytes, which the reader takes many at a time, reads as the
// same bytes cut into lines of three: upper and lower case, gaps, blanks, CR
// LF, a refused byte far into the line.
TEST(Fasta, LongLinesReadAsShortOnes) {
  // 61 bytes, so the '*' below follows 61 accepted bytes and the byte 0x01 follows 78.
  const std::string bases = "ACGTacgtNn-.?RYrykmSWswBDHVbdhvACGTTTGCAAcgcgatatGGGCCCAAATTT";
  const std::string sequences[] = {bases, bases + bases + bases, bases + " \t" + bases + "\r",
                                   bases + "*" + bases, bases + bases.substr(0, 17) + "\x01"};
  for (const std::string& sequence : sequences) {
    SCOPED_TRACE(sequence);
    std::string shortlines = ">a\n";
    for (std::size_t k = 0; k < sequence.size(); k += 3) shortlines += sequence.substr(k, 3) + "\n";
    std::vector<Fasta_record> whole, pieces;
    std::string whole_error, pieces_error;
    // The record b after the long line shows that the reader goes on at the right byte once that
    // line ends.
    const int status = formats::read_fasta(">a\n" + sequence + "\n>b\nAC\n", whole, whole_error);
    // The errors are compared from the first ':' on. Where there is none, find() gives npos, npos
    // + 1 wraps to 0, and the whole text is compared.
    EXPECT_EQ(formats::read_fasta(shortlines + ">b\nAC\n", pieces, pieces_error), status);
    // The lines differ, and so does the line of a refusal.
    EXPECT_EQ(whole_error.substr(whole_error.find(':') + 1), pieces_error.substr(pieces_error.find(':') + 1));
    ASSERT_EQ(whole.size(), pieces.size());
    // front() needs record a to be there even when its sequence is refused, and both readings must
    // have left the same columns in it.
    EXPECT_EQ(whole.front().columns, pieces.front().columns);
  }
}

TEST(Gzip, PlainTextPassesAndCompressedMembersAreJoined) {
  std::string text, error;
  // Data without a gzip header are handed through unchanged, so callers need not tell the two
  // kinds apart.
  ASSERT_EQ(formats::gunzip(">a\nACGT\n", text, error), 0);
  EXPECT_EQ(text, ">a\nACGT\n");
#if defined(KELVO_HAVE_ZLIB)
  EXPECT_TRUE(formats::gzip_supported());
  auto gzip = [](const std::string& plain) {
    // The zeroed struct leaves the allocator pointers null, which makes zlib use its own.
    z_stream stream{};
    // Adding 16 to the window bits asks for a gzip header and trailer instead of the zlib ones.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflate() is called once with Z_FINISH and must end in that call, so the buffer has to hold
    // the whole output. The 256 extra bytes cover the header, the trailer and short texts that
    // grow.
    std::string out(plain.size() + 256, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  std::string big;
  for (int k = 0; k < 5000; ++k) big += ">s" + std::to_string(k) + "\nACGTTGCA\n";
  // Gzip members set one after the other form a valid gzip file, whose text is that of the members
  // joined.
  const std::string data = gzip(big) + gzip(">last\nGG\n");
  ASSERT_EQ(formats::gunzip(data, text, error), 0) << error;
  EXPECT_EQ(text, big + ">last\nGG\n");
  // The second member is tiny, so half of the bytes ends inside the first one.
  EXPECT_EQ(formats::gunzip(data.substr(0, data.size() / 2), text, error), 1);
  EXPECT_EQ(error, "the gzip data end early");
  std::string damaged = gzip(big);
  // XOR with a nonzero value is sure to change the byte. Just the status is checked, as the
  // message depends on what the changed byte breaks.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  EXPECT_EQ(formats::gunzip(damaged, text, error), 1);

  // The same from a stream, inflated a block at a time: the records of the
  // whole text, the members joined, and the ends of damaged data refused.
  std::vector<formats::Fasta_record> whole, streamed;
  ASSERT_EQ(formats::read_fasta(big + ">last\nGG\n", whole, error), 0) << error;
  struct Case { const char* what; std::string bytes; const char* error; };
  const Case cases[] = {{"plain", big + ">last\nGG\n", ""}, {"two members", data, ""},
                        {"cut short", data.substr(0, data.size() / 2), "the gzip data end early"},
                        // what it inflates to before the damage shows may be refused first
                        {"damaged", damaged, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fmemopen() takes a writable buffer and reads from it in place, so this copy has to live
    // until fclose().
    std::string bytes = c.bytes;
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    ASSERT_NE(in, nullptr);
    // An accepted case compares error with "", so the text of an earlier case must not remain.
    error.clear();
    // streamed is shared by the cases, and the read has to replace its content: the second case
    // expects 5001 records again, not 10002.
    const int result = formats::read_fasta_file(in, streamed, error);
    std::fclose(in);
    // A null error leaves the wording open; the continue keeps the comparisons below from reading
    // through that null pointer.
    if (c.error == nullptr) {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(error, c.error);
    if (*c.error == '\0') {
      ASSERT_EQ(result, 0);
      ASSERT_EQ(streamed.size(), whole.size());
      EXPECT_EQ(streamed.back().name, "last");
      EXPECT_EQ(streamed[4321].columns, whole[4321].columns);
    }
  }
#else
  EXPECT_FALSE(formats::gzip_supported());
  // The bytes 1f 8b mark gzip data. Without zlib they must be refused, not passed on as plain
  // text.
  EXPECT_EQ(formats::gunzip(std::string("\x1f\x8b\x08\x00", 4), text, error), 1);
#endif
}

}  // namespace
