/*
 * Makes ZIP archives at run time in three sets: sound ones with the entries a reader should
 * return, fixed hostile ones, and seeded mutations of archives handed in. The sound set is written
 * by this program's own builder, by python3 and by the zip tool, so a reader is held against
 * several writers; the last two run as child processes and leave their files in a scratch folder.
 * The hostile set mostly takes a sound archive and overwrites single fields, found by going from
 * the end record to the central directory and on to the local headers. Those offsets are byte
 * positions in a string, and inserting bytes moves what follows them.
 */
#include "support/hostile_zips.hpp"

#include <stdexcept>
#include <utility>

#include "support/byte_mutator.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ondrel::testing {

namespace {

namespace fs = std::filesystem;

// The end record without a comment; its last two bytes are the comment's length.
constexpr std::size_t kEndSize = 22;
// Entries past what a 16-bit count holds, so the directory needs the ZIP64 records.
constexpr std::size_t kManyEntries = 70'000;

// Exactly n bytes of rows that are the same for the same arguments, so expected content can be
// computed again and need not be kept. The product wraps at 32 bits and the remainder scatters it:
// seed 1 starts with row 74675. The final cut may fall inside a tag, so the result need not be
// well-formed XML.
std::string text_of(std::size_t n, std::uint32_t seed = 1) {
    std::string out;
    for (std::uint32_t i = seed; out.size() < n; ++i)
        out += "<row n=\"" + std::to_string(i * 2654435761u % 99991) + "\"/>";
    out.resize(n);
    return out;
}

// 1024 bytes in which each value occurs four times. Since 7 is odd, b * 7 reaches all 256 values
// once in a round; round 0 starts 0, 7, 14 and round 1 starts 1, 8, 15.
std::string all_bytes() {
    std::string out;
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>((b * 7 + round) & 0xff));
    }
    return out;
}

// Reads a little-endian number of up to 8 bytes: 2c 01 gives 300. An offset past the end throws
// from at(), so a case built on a wrong position fails while it is being made.
std::uint64_t get(const std::string& z, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{static_cast<unsigned char>(z.at(at + i))} << (8 * i);
    return v;
}
// Writes the low `width` bytes of v and drops the rest. The archive keeps its size, so offsets
// found earlier stay good.
void set(std::string& z, std::size_t at, int width, std::uint64_t v) {
    for (int i = 0; i < width; ++i) z.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Searches from the back, because the end record closes the archive and the same four bytes could
// occur earlier in stored data.
std::size_t end_record(const std::string& z) { return z.rfind(std::string("PK\x05\x06", 4)); }
// From the end record, or from the ZIP64 one when the end record's field is saturated.
std::size_t directory_start(const std::string& z) {
    const auto narrow = get(z, end_record(z) + 16, 4);
    if (narrow != 0xffffffff) return narrow;
    // The locator holds the position of the ZIP64 end record at +8, and that record holds the
    // directory's start at +48.
    const auto locator = z.rfind(std::string("PK\x06\x07", 4));
    return get(z, get(z, locator + 8, 8) + 48, 8);
}
std::size_t central_record(const std::string& z, std::size_t index) {
    std::size_t at = directory_start(z);
    // A record is 46 fixed bytes and then name, extra field and comment, whose lengths stand at
    // +28, +30 and +32. With a 17-byte name and nothing else, the next one starts 63 bytes on. The
    // index is not checked against the entry count.
    for (std::size_t i = 0; i < index; ++i) at += 46 + get(z, at + 28, 2) + get(z, at + 30, 2) + get(z, at + 32, 2);
    return at;
}
std::size_t central_size(const std::string& z, std::size_t at) {
    return 46 + get(z, at + 28, 2) + get(z, at + 30, 2) + get(z, at + 32, 2);
}
// Uses the 32-bit offset in the directory record alone, so it suits archives that do not move that
// offset into a ZIP64 extra field.
std::size_t local_record(const std::string& z, std::size_t index) { return get(z, central_record(z, index) + 42, 4); }

// Appends copies of the central record `index` (renamed by `rename` when set) and counts them.
std::string with_extra_records(std::string z, std::size_t index, std::size_t copies, bool renamed) {
    const auto record_at = central_record(z, index);
    const auto record = z.substr(record_at, central_size(z, record_at));
    const auto end_at = end_record(z);
    std::string added;
    for (std::size_t i = 0; i < copies; ++i) {
        auto r = record;
        if (renamed) {
            const std::size_t name_length = get(r, 28, 2);
            const auto tag = std::to_string(i);
            // Writes the digits backwards from the end of the name, so its length and the record's
            // stay as they were. Copy 12 of word/document.xml is called word/document.x21.
            for (std::size_t k = 0; k < tag.size() && k < name_length; ++k) r[46 + name_length - 1 - k] = tag[k];
        }
        added += r;
    }
    // The copies go between the last directory record and the end record. The directory's start
    // does not move; just the two counts and the directory size in the end record have to grow.
    z.insert(end_at, added);
    const auto new_end = end_at + added.size();
    set(z, new_end + 8, 2, get(z, new_end + 8, 2) + copies);
    set(z, new_end + 10, 2, get(z, new_end + 10, 2) + copies);
    set(z, new_end + 12, 4, get(z, new_end + 12, 4) + added.size());
    return z;
}

// The order matters to the patches in hostile_zips, which address entries by index: 0 is deflated,
// 1 is stored and 2 is Zstandard.
std::string base_document() {
    return build_zip({{"word/document.xml", text_of(3000), ZipMethod::Deflate},
                      {"word/styles.xml", "<styles/>", ZipMethod::Stored},
                      {"media/picture.bin", all_bytes(), ZipMethod::Zstd}});
}

// A stored entry whose content is itself a whole local header and data, with a directory that lists the
// inner one as an entry of its own: both CRCs hold, the bytes are shared.
std::string entry_hidden_in_another() {
    const std::string inner_content = "inner";
    const auto inner = build_zip({{"b.xml", inner_content, ZipMethod::Stored}});
    // Everything before the directory is the single entry's local header, name and data.
    const auto inner_local = inner.substr(0, directory_start(inner));
    // Stored, so the inner header appears byte for byte in the outer file, at 30 + 5 = 35.
    auto outer = build_zip({{"a.xml", inner_local, ZipMethod::Stored}});
    // The inner record, pointed into the outer entry's data.
    auto record = inner.substr(directory_start(inner), central_size(inner, directory_start(inner)));
    set(record, 42, 4, 30 + 5);  // after a.xml's local header and name
    const auto end_at = end_record(outer);
    outer.insert(end_at, record);
    const auto new_end = end_at + record.size();
    set(outer, new_end + 8, 2, 2);
    set(outer, new_end + 10, 2, 2);
    set(outer, new_end + 12, 4, get(outer, new_end + 12, 4) + record.size());
    return outer;
}

// A Zstandard frame of `content` (up to 255 bytes, one raw block) whose header asks for a window of
// 2^`window_log` bytes; the compressor itself would shrink the window to the content.
std::string zstd_frame_with_window_log(const std::string& content, int window_log) {
    std::string out("\x28\xb5\x2f\xfd", 4);
    out.push_back('\0');                                                     // no content size, no checksum
    // The exponent sits in the top five bits and counts from 10, so a window_log of 31 gives 21 <<
    // 3 = 0xa8.
    out.push_back(static_cast<char>((window_log - 10) << 3));                // the window's exponent
    // Bit 0 marks the last block, the next two bits are the type (0 for raw) and the size starts
    // at bit 3. Five bytes of content give 5 * 8 + 1 = 41, written as 29 00 00.
    const auto block = static_cast<std::uint32_t>(content.size() << 3) | 1;  // the last block, raw
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((block >> (8 * i)) & 0xff));
    return out + content;
}

// For the shell: inside single quotes spaces and other special characters lose their meaning. The
// text itself must hold no single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Entry names reach the Python script as hex, so UTF-8 bytes and spaces survive a file that is
// split on spaces and lines.
std::string hex_of(const std::string& s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : s) {
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 0xf]);
    }
    return out;
}

// One entry for an outside tool to pack; a name ending in '/' means a directory. `stored` is used
// for the Python archives, while the zip tool takes its method from the archive's flags.
struct WrittenEntry {
    std::string name;
    std::string content;
    bool stored = false;
};

// python3's zipfile writes each archive of `archives` from the files beside it.
constexpr const char* kPythonWriter = R"(import io, os, sys, warnings, zipfile
warnings.simplefilter('ignore')
root = sys.argv[1]
STAMP = (2020, 1, 1, 0, 0, 0)  # the same bytes on every run
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
for archive in sorted(os.listdir(root)):
    d = os.path.join(root, archive)
    if not os.path.isdir(d): continue
    mode = open(os.path.join(d, 'mode')).read().strip()
    rows = [l.split(' ') for l in open(os.path.join(d, 'entries')).read().splitlines()]
    f = open(d + '.zip', 'wb')
    with zipfile.ZipFile(Unseekable(f) if mode == 'stream' else f, 'w') as z:
        if mode == 'many':
            for i in range(int(rows[0][1])):
                z.writestr(zipfile.ZipInfo('many/%05d.txt' % i, date_time=STAMP), str(i).encode(),
                           compress_type=zipfile.ZIP_STORED)
        for i, row in enumerate(rows if mode != 'many' else []):
            name = bytes.fromhex(row[1]).decode('utf-8')
            data = open(os.path.join(d, str(i)), 'rb').read()
            ct = zipfile.ZIP_STORED if row[0] == 'stored' else zipfile.ZIP_DEFLATED
            if name.endswith('/'):
                z.writestr(zipfile.ZipInfo(name, date_time=STAMP), b'')
            elif mode == 'zip64':
                info = zipfile.ZipInfo(name, date_time=STAMP)
                info.compress_type = ct
                with z.open(info, 'w', force_zip64=True) as w: w.write(data)
            else:
                z.writestr(zipfile.ZipInfo(name, date_time=STAMP), data, compress_type=ct)
    f.close()
)";

// In mode `many` the single entry's name is not a name but the number of entries to write.
struct PythonArchive {
    std::string name;
    std::string mode;  // plain, zip64, stream or many
    std::vector<WrittenEntry> entries;
};

// Lays out one folder per archive with its mode, a list of entries and numbered content files,
// runs the script once over all of them, then reads each finished archive back with the entries
// expected from it.
std::vector<SoundZip> python_zips(const fs::path& scratch) {
    const std::vector<PythonArchive> archives = {
        {"python stored and deflate with directories",
         "plain",
         {{"dir/", ""},
          {"dir/deflated.xml", text_of(5000, 3)},
          {"stored.bin", all_bytes(), true},
          {"empty.txt", "", true},
          {"empty-deflated.txt", ""}}},
        {"python forced ZIP64 fields",
         "zip64",
         {{"word/document.xml", text_of(2000, 5)}, {"raw.bin", all_bytes(), true}}},
        {"python streamed with data descriptors",
         "stream",
         {{"word/document.xml", text_of(70000, 7)}, {"stored.txt", "stored", true}, {"empty.txt", ""}}},
        {"python UTF-8 names", "plain", {{"naïve/über.xml", "grüße"}, {"日本/文書.txt", "text", true}}},
        {"python repeated names", "plain", {{"a.xml", "first"}, {"a.xml", "second", true}}},
        {"python ZIP64 directory of many entries", "many", {{std::to_string(kManyEntries), ""}}},
    };
    const auto root = scratch / "python";
    fs::create_directories(root);
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const auto dir = root / ("a" + std::to_string(a));
        fs::create_directories(dir);
        write_file(dir / "mode", archives[a].mode);
        std::string rows;
        for (std::size_t i = 0; i < archives[a].entries.size(); ++i) {
            const auto& e = archives[a].entries[i];
            // One line per entry, method and name: the directory dir/ becomes "deflate 6469722f".
            // In mode `many` the second word stays decimal, since the script reads it as a count.
            rows += std::string(e.stored ? "stored" : "deflate") + " " +
                    (archives[a].mode == "many" ? e.name : hex_of(e.name)) + "\n";
            // The file is named by the entry's index because the script opens the content by its
            // line number in the list.
            write_file(dir / std::to_string(i), e.content);
        }
        write_file(dir / "entries", rows);
    }
    write_file(root / "writer.py", kPythonWriter);
    const auto said =
        output_of_command("python3 " + quoted((root / "writer.py").string()) + " " + quoted(root.string()) + " 2>&1");
    std::vector<SoundZip> out;
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const auto path = root / ("a" + std::to_string(a) + ".zip");
        // What the script printed, errors included, goes into the exception, so a failed python3
        // shows its reason.
        if (!fs::exists(path)) throw std::runtime_error("python3 wrote no " + archives[a].name + ": " + said);
        SoundZip zip{archives[a].name, read_file(path), {}};
        if (archives[a].mode == "many") {
            for (std::size_t i = 0; i < kManyEntries; ++i) {
                char name[32];
                // Must match the names and contents the script makes by itself: entry 7 is
                // many/00007.txt and holds "7".
                std::snprintf(name, sizeof name, "many/%05zu.txt", i);
                zip.entries.push_back({name, false, std::to_string(i)});
            }
        } else {
            for (const auto& e : archives[a].entries) zip.entries.push_back({e.name, e.name.ends_with('/'), e.content});
        }
        out.push_back(std::move(zip));
    }
    return out;
}

// `read_names` runs parallel to `entries` and must have the same length, as the two are paired by
// index.
struct ZipToolArchive {
    std::string name;
    std::string flags;
    std::vector<WrittenEntry> entries;    // names as written; a directory ends with '/'
    std::vector<std::string> read_names;  // as read: code page 437 for the tool's names without the UTF-8 flag
};

// Each archive is packed from a folder of its own, and the target lies outside that folder.
std::vector<SoundZip> zip_tool_zips(const fs::path& scratch) {
    const std::vector<ZipToolArchive> archives = {
        {"zip tool deflate with a directory",
         "",
         {{"dir/", ""}, {"dir/a.xml", text_of(4000, 11)}, {"empty.txt", ""}},
         {"dir/", "dir/a.xml", "empty.txt"}},
        {"zip tool stored", "-0", {{"a.bin", all_bytes()}, {"b.txt", "b"}}, {"a.bin", "b.txt"}},
        {"zip tool forced ZIP64", "-fz", {{"dir/", ""}, {"dir/a.xml", text_of(9000, 13)}}, {"dir/", "dir/a.xml"}},
        // UTF-8 bytes without the flag, read as code page 437: 0xc3 0xa9 are U+251C U+2310.
        {"zip tool name bytes without the UTF-8 flag",
         "",
         {{"caf\xc3\xa9.txt", "caf"}},
         {"caf\xe2\x94\x9c\xe2\x8c\x90.txt"}},
    };
    std::vector<SoundZip> out;
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const auto dir = scratch / "zip" / ("a" + std::to_string(a));
        fs::create_directories(dir);
        std::string names;
        for (const auto& e : archives[a].entries) {
            if (e.name.ends_with('/')) {
                // Folders are made in list order, so dir/ has to stand before the files inside it.
                fs::create_directories(dir / e.name);
            } else {
                write_file(dir / e.name, e.content);
            }
            // Each name is passed to the tool itself; without a recursion flag, a directory adds
            // only its own entry and its files are not packed twice.
            names += " " + quoted(e.name);
        }
        const auto target = scratch / "zip" / ("a" + std::to_string(a) + ".zip");
        // Fixed times, so each run writes the same bytes.
        const auto said =
            output_of_command("cd " + quoted(dir.string()) + " && touch -d '2020-01-01 00:00:00'" + names +
                              " && zip -q -X " + archives[a].flags + " " + quoted(target.string()) + names + " 2>&1");
        if (!fs::exists(target)) throw std::runtime_error("zip wrote no " + archives[a].name + ": " + said);
        SoundZip zip{archives[a].name, read_file(target), {}};
        for (std::size_t i = 0; i < archives[a].entries.size(); ++i) {
            // The directory flag comes from the name as written, the expected name from the list
            // of names as read.
            zip.entries.push_back({archives[a].read_names[i], archives[a].entries[i].name.ends_with('/'),
                                   archives[a].entries[i].content});
        }
        out.push_back(std::move(zip));
    }
    // From a pipe: the tool knows no size in advance, so it writes a data descriptor and ZIP64 fields.
    const auto piped = scratch / "zip" / "piped.txt";
    write_file(piped, text_of(20000, 17));
    const auto target = scratch / "zip" / "piped.zip";
    const auto said =
        output_of_command("zip -q - - < " + quoted(piped.string()) + " > " + quoted(target.string()) + " 2>&1");
    // The shell creates the target before zip starts, so the file's existence proves nothing and
    // its size is checked too.
    if (!fs::exists(target) || fs::file_size(target) == 0)
        throw std::runtime_error("zip wrote nothing from a pipe: " + said);
    // The tool names an entry from standard input "-". The same arguments to text_of give the text
    // that was piped in.
    out.push_back({"zip tool from a pipe", read_file(target), {{"-", false, text_of(20000, 17)}}});
    return out;
}

std::vector<SoundZip> builder_zips() {
    std::vector<SoundZip> out;
    const auto add = [&](std::string name, const std::vector<ZipEntry>& entries, std::vector<ExpectedZipEntry> read) {
        out.push_back({std::move(name), build_zip(entries), std::move(read)});
    };
    // Derives the expected entries from the ones written, in the same order; it fits only where
    // names are read back just as they were given.
    const auto plain = [](const std::vector<ZipEntry>& entries) {
        std::vector<ExpectedZipEntry> read;
        for (const auto& e : entries) read.push_back({e.name, e.name.ends_with('/'), e.content});
        return read;
    };
    const std::vector<ZipEntry> methods = {{"word/document.xml", text_of(6000, 19), ZipMethod::Deflate},
                                           {"stored.bin", all_bytes(), ZipMethod::Stored},
                                           {"zstd.xml", text_of(100'000, 23), ZipMethod::Zstd},
                                           {"naïve/über.xml", "grüße", ZipMethod::Deflate}};
    add("builder stored, deflate and zstd with UTF-8 names", methods, plain(methods));
    std::vector<ZipEntry> wide = {ZipEntry("a.xml", text_of(3000, 29)).zip64(),
                                  ZipEntry("b.bin", all_bytes(), ZipMethod::Stored).zip64()};
    add("builder ZIP64 fields", wide, plain(wide));
    const std::vector<ZipEntry> empty = {{"dir/", "", ZipMethod::Stored},
                                         {"dir/empty.txt", "", ZipMethod::Stored},
                                         {"dir/empty-deflated.txt", "", ZipMethod::Deflate},
                                         {"dir/sub/", "", ZipMethod::Stored},
                                         {"dir/sub/a.txt", "a", ZipMethod::Deflate}};
    add("builder empty entries and directories", empty, plain(empty));
    // Both entries must come back, in order and each with its own content: a repeated name
    // replaces nothing.
    const std::vector<ZipEntry> repeated = {{"a.xml", "first"}, {"a.xml", "second", ZipMethod::Stored}};
    add("builder repeated names", repeated, plain(repeated));
    // The expected names are spelled out, as reading converts them: 0x82 is é in code page 437,
    // and 0x80, 0x9a, 0xe1 and 0xfe are Ç, Ü, ß and a black square.
    add("builder code page 437 names",
        {ZipEntry("caf\x82.xml", "c").code_page_437(), ZipEntry("\x80\x9a\xe1\xfe.txt", "d").code_page_437()},
        {{"caf\xc3\xa9.xml", false, "c"}, {"\xc3\x87\xc3\x9c\xc3\x9f\xe2\x96\xa0.txt", false, "d"}});
    // A reader that stops at the end of the first frame would return only part of the content.
    std::vector<ZipEntry> frames = {ZipEntry("frames.xml", text_of(300'000, 31), ZipMethod::Zstd).zstd_frames(3)};
    add("builder zstd in three frames", frames, plain(frames));
    return out;
}

}  // namespace

// Needs python3, the zip tool and a writable scratch folder, and throws when either tool leaves no
// archive. The order of the result matters to mutated_zips, which picks its bases by index.
std::vector<SoundZip> sound_zips(const fs::path& scratch) {
    auto out = builder_zips();
    for (auto& z : python_zips(scratch)) out.push_back(std::move(z));
    for (auto& z : zip_tool_zips(scratch)) out.push_back(std::move(z));
    return out;
}

// Most cases change one field of a single base archive, so that a wrong answer points to one
// check. The last value of a case is false for the two whose comments say that libarchive reads
// them differently.
std::vector<HostileZip> hostile_zips() {
    std::vector<HostileZip> out;
    const auto plain = [&](std::string name, std::string bytes, std::uint64_t max_total = 0) {
        out.push_back({std::move(name), std::move(bytes), ZipReading::Plain, max_total, true});
    };
    const auto document = [&](std::string name, std::string bytes) {
        out.push_back({std::move(name), std::move(bytes), ZipReading::Document, 0, true});
    };
    const auto base = base_document();
    const auto end_at = end_record(base);
    // Works on a copy, so the base stays sound for the next case and the offsets taken from it
    // hold for the copy as well.
    const auto patched = [&](std::size_t at, int width, std::uint64_t v) {
        auto z = base;
        set(z, at, width, v);
        return z;
    };

    plain("empty file", "");
    plain("no end record", base.substr(0, end_at));
    plain("cut in the directory", base.substr(0, directory_start(base) + 30));
    plain("cut in the last entry's data", base.substr(0, local_record(base, 2) + 40));
    // libarchive takes no archive of no entries.
    out.push_back({"an end record alone", build_zip({}), ZipReading::Document, 0, false});
    // In the end record the directory's size stands at +12 and its start at +16. The one-byte
    // shifts below still point inside the file, so a range check alone does not catch them.
    plain("directory offset past the end", patched(end_at + 16, 4, base.size() + 100));
    plain("directory offset one byte late", patched(end_at + 16, 4, directory_start(base) + 1));
    plain("directory offset one byte early", patched(end_at + 16, 4, directory_start(base) - 1));
    plain("directory size past the end", patched(end_at + 12, 4, 0x7fffffff));
    plain("directory size one byte short", patched(end_at + 12, 4, get(base, end_at + 12, 4) - 1));
    {
        // 0xfffe is the largest count that is still taken literally; 0xffff would send the reader
        // to the ZIP64 records. The field at +8 counts the entries on this disk and the one at +10
        // all entries, so both are set.
        auto z = patched(end_at + 8, 2, 0xfffe);
        set(z, end_at + 10, 2, 0xfffe);
        plain("entry count past what the directory holds", z);
        set(z, end_at + 8, 2, 2);
        set(z, end_at + 10, 2, 2);
        plain("entry count one short of the directory", z);
        set(z, end_at + 8, 2, 4);
        set(z, end_at + 10, 2, 4);
        plain("entry count one past the directory", z);
        // Only the count for this disk becomes 2; the total stays 3.
        z = patched(end_at + 8, 2, 2);
        plain("entry counts that disagree", z);
    }
    plain("comment length past the end", patched(end_at + 20, 2, 40));
    {
        // A second end record, ending the first one's comment: the last one whose comment reaches the end
        // exactly is read, and it points at nothing.
        auto fake = base.substr(end_at, kEndSize);
        set(fake, 16, 4, base.size() + 5000);
        auto z = base;
        set(z, end_at + 20, 2, kEndSize);
        plain("an end record ending the comment and pointing past the end", z + fake);
    }
    plain("split archive disk numbers", patched(end_at + 4, 2, 1));
    // The field at +42 of a directory record is the offset of the entry's local header.
    plain("local header offset past the end", patched(central_record(base, 1) + 42, 4, base.size() + 7));
    plain("local header offset into another entry's data", patched(central_record(base, 1) + 42, 4, 40));
    plain("local header offset into the directory", patched(central_record(base, 1) + 42, 4, directory_start(base)));
    plain("two directory records for one local header", with_extra_records(base, 0, 1, false));
    // The 40 copies have names of their own, so a check for repeated names does not find them;
    // what they share is the local header.
    plain("records under other names for one local header", with_extra_records(base, 0, 40, true));
    plain("an entry hidden inside another's stored data", entry_hidden_in_another());
    // The name starts at +30 of the local header: word/styles.xml becomes Word/styles.xml there
    // and stays as it was in the directory.
    plain("local header names another file", patched(local_record(base, 1) + 30, 1, 'W'));
    // Method 0 is stored, while the directory says deflate for this entry.
    plain("local header gives another method", patched(local_record(base, 0) + 8, 2, 0));
    plain("local header gives another CRC", patched(local_record(base, 1) + 14, 4, 0x12345678));
    // The content is the 9 bytes of <styles/>, and the local header now says 3.
    plain("local header gives another size", patched(local_record(base, 1) + 22, 4, 3));
    plain("local header's name longer than the directory's",
          patched(local_record(base, 1) + 26, 2, get(base, local_record(base, 1) + 26, 2) + 1));
    plain("local header's extra field past the directory", patched(local_record(base, 2) + 28, 2, 0xffff));
    plain("compressed size one short", [&] {
        // Lowered in the directory at +20 and then copied to the local header at +18, so the two
        // agree and the missing last byte is the only thing left to notice.
        auto z = patched(central_record(base, 0) + 20, 4, get(base, central_record(base, 0) + 20, 4) - 1);
        set(z, local_record(z, 0) + 18, 4, get(z, central_record(z, 0) + 20, 4));
        return z;
    }());
    // Entry 2 is the last before the directory, so 30 more bytes of data can only come from the
    // directory.
    plain("compressed size reaching into the directory",
          patched(central_record(base, 2) + 20, 4, get(base, central_record(base, 2) + 20, 4) + 30));

    const std::vector<std::pair<std::string, ZipMethod>> methods = {{"stored", ZipMethod::Stored},
                                                                    {"deflate", ZipMethod::Deflate},
                                                                    {"zstd", ZipMethod::Zstd},
                                                                    {"xz", ZipMethod::Xz}};
    const auto content = text_of(5000, 37);
    // Each method gets five cases of false checksums or sizes, and the three compressing ones get
    // three more with damaged data: 4 * 5 + 3 * 3 = 29.
    for (const auto& [label, method] : methods) {
        // A sound entry stands before the bad one, so the archive is not wrong from its first
        // entry on.
        const auto one = [&](ZipEntry e) { return build_zip({{"word/document.xml", "keep"}, std::move(e)}); };
        plain("CRC lies, " + label, one(ZipEntry("a.xml", content, method).with_crc(crc32_of(content) ^ 1)));
        plain("recorded size one too large, " + label,
              one(ZipEntry("a.xml", content, method).with_declared_size(content.size() + 1)));
        plain("recorded size one too small, " + label,
              one(ZipEntry("a.xml", content, method).with_declared_size(content.size() - 1)));
        plain("recorded size of zero, " + label, one(ZipEntry("a.xml", content, method).with_declared_size(0)));
        // 2^62 bytes is 4 EiB claimed for 5000: a reader that reserves memory by the recorded size
        // fails here.
        plain("ZIP64 size huge, " + label,
              one(ZipEntry("a.xml", content, method).zip64().with_declared_size(std::uint64_t{1} << 62)));
        // Stored data has no stream of its own that could end early or late, so these cases need a
        // compressing method.
        if (method != ZipMethod::Stored) {
            plain(
                "data cut short, " + label,
                one(ZipEntry("a.xml", content, method).mangle_packed([](std::string& p) { p.resize(p.size() / 2); })));
            plain("data with bytes after its end, " + label,
                  one(ZipEntry("a.xml", content, method).mangle_packed([](std::string& p) { p += "trailing"; })));
            plain("data damaged in its middle, " + label,
                  one(ZipEntry("a.xml", content, method).mangle_packed([](std::string& p) {
                      // Eight bytes from a third of the way in, or fewer if the data ends first.
                      // In a stream of 900 bytes these are 300 to 307.
                      for (std::size_t i = p.size() / 3; i < p.size() / 3 + 8 && i < p.size(); ++i) p[i] ^= 0x55;
                  })));
        }
    }
    plain("stored entry whose sizes differ", [&] {
        // "stored" is 6 bytes long, and both headers are set to an uncompressed size of 5 while
        // the compressed size stays 6. The headers agree with each other but break the rule that a
        // stored entry's two sizes are equal.
        auto z = build_zip({{"a.xml", "stored", ZipMethod::Stored}});
        set(z, central_record(z, 0) + 24, 4, 5);
        set(z, local_record(z, 0) + 22, 4, 5);
        return z;
    }());

    {
        auto z = build_zip({ZipEntry("a.xml", content).zip64()});
        const auto locator = z.rfind(std::string("PK\x06\x07", 4));
        // The ZIP64 end record keeps its counts at +24 and +32, the directory's size at +40 and
        // its start at +48, each 8 bytes wide. Every case below changes its own copy.
        const auto record = get(z, locator + 8, 8);
        auto counts = z;
        set(counts, record + 24, 8, std::uint64_t{1} << 60);
        set(counts, record + 32, 8, std::uint64_t{1} << 60);
        plain("ZIP64 entry count huge", counts);
        auto offset = z;
        set(offset, record + 48, 8, std::uint64_t{1} << 62);
        plain("ZIP64 directory offset huge", offset);
        auto size = z;
        set(size, record + 40, 8, std::uint64_t{1} << 62);
        plain("ZIP64 directory size huge", size);
        auto locator_past = z;
        set(locator_past, locator + 8, 8, z.size() + 1000);
        plain("ZIP64 locator pointing past the end", locator_past);
        auto extra = z;
        // The extra field follows the 46 fixed bytes and the name, so with a.xml it starts 51
        // bytes into the record. It opens with a two-byte id and a two-byte length.
        const auto central_extra = central_record(z, 0) + 46 + get(z, central_record(z, 0) + 28, 2);
        set(extra, central_extra, 2, 0x9999);
        plain("ZIP64 extra field missing", extra);
        // A length of 8 leaves room for one 64-bit value only.
        auto short_extra = z;
        set(short_extra, central_extra + 2, 2, 8);
        plain("ZIP64 extra field too short", short_extra);
    }

    // 8 MiB of zeros pack into very little, while the bound in these cases is 1 MiB of output.
    const std::string zeros(std::size_t{8} << 20, '\0');
    plain("zip bomb past the output bound, deflate", build_zip({{"a.xml", zeros, ZipMethod::Deflate}}), 1 << 20);
    plain("zip bomb past the output bound, zstd", build_zip({{"a.xml", zeros, ZipMethod::Zstd}}), 1 << 20);
    plain("zip bomb past the output bound, xz", build_zip({{"a.xml", zeros, ZipMethod::Xz}}), 1 << 20);
    // The recorded 1000 bytes are well under the bound, so the bytes really unpacked have to be
    // counted.
    plain("zip bomb lying about its size",
          build_zip({ZipEntry("a.xml", zeros, ZipMethod::Deflate).with_declared_size(1000)}), 1 << 20);
    {
        std::vector<ZipEntry> many;
        // Each part of 300 KiB fits the 1 MiB bound, and so do three of them (921,600 bytes); the
        // fourth brings the total to 1,228,800. The bound is for the whole archive, not for one
        // entry.
        const std::string quarter(std::size_t{300} << 10, '\0');
        for (int i = 0; i < 4; ++i) many.emplace_back("part" + std::to_string(i) + ".xml", quarter, ZipMethod::Deflate);
        plain("entries together past the output bound", build_zip(many), 1 << 20);
    }
    plain("zstd frame asking for a 2 GiB window",
          build_zip({ZipEntry("a.xml", "small", ZipMethod::Zstd).mangle_packed([](std::string& p) {
              // The replacement frame holds the same content, so the window it asks for is what
              // sets it apart.
              p = zstd_frame_with_window_log("small", 31);
          })}));

    // The length is given because a plain literal would end at the NUL and leave only "a".
    plain("UTF-8 name with a NUL", build_zip({{std::string("a\0b.xml", 7), "x"}}));
    plain("code page 437 name with a NUL", build_zip({ZipEntry(std::string("a\0b.xml", 7), "x").code_page_437()}));
    // The byte 0xff cannot occur anywhere in valid UTF-8.
    plain("UTF-8 flag on a name that is not UTF-8", build_zip({{"bad\xff.xml", "x"}}));
    document("names climbing out with ..", build_zip({{"../../outside.xml", "x"}, {"word/../../up.xml", "y"}}));
    document("absolute names", build_zip({{"/etc/passwd", "x"}}));
    // libarchive reads backslashes as folder separators; ours keeps the name as stored.
    out.push_back({"names with backslashes", build_zip({{"C:\\Windows\\win.ini", "y"}, {"..\\up.xml", "z"}}),
                   ZipReading::Document, 0, false});
    document("a directory entry with content", build_zip({{"dir/", "content in a directory", ZipMethod::Stored}}));
    {
        auto nested = build_zip({{"innermost.xml", "deep"}});
        // Three more archives are wrapped around the first, so the outermost lists a single entry,
        // nested.docx, and innermost.xml must not show up.
        for (int level = 0; level < 3; ++level) nested = build_zip({{"nested.docx", nested, ZipMethod::Stored}});
        document("archives nested in archives, not followed", nested);
    }
    plain("an encrypted entry", build_zip({ZipEntry("a.xml", "secret").encrypted()}));
    // The method is changed in the directory record and in the local header, so the case does not
    // turn into one of headers that disagree.
    plain("an unknown method", [] {
        auto z = build_zip({{"a.xml", "abc", ZipMethod::Stored}});
        set(z, central_record(z, 0) + 10, 2, 99);
        set(z, local_record(z, 0) + 8, 2, 99);
        return z;
    }());
    return out;
}

// `bases` must not be empty, as the index is taken modulo its size. The result depends on the
// order of the bases as well as on the seed.
std::vector<HostileZip> mutated_zips(const std::vector<SoundZip>& bases, std::uint64_t seed, std::size_t count) {
    std::vector<HostileZip> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Seeding with seed + i lets one failing case be made again from its index, without
        // running the ones before it.
        ByteMutator m(seed + i);
        const auto& base = bases[i % bases.size()];
        auto [how, bytes] = m.mutate_binary(base.bytes);
        out.push_back({"mutation " + std::to_string(i) + " of " + base.name + " (" + how + ")", std::move(bytes),
                       ZipReading::Either, 0, true});
    }
    return out;
}

}  // namespace ondrel::testing
