#include "sound/SoundArchive.h"

#include "sound/CheckedFileOutputStream.h"

#include <algorithm>
#include <condition_variable>
#include <fmt/format.h>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <zlib.h>

// The archive is a plain ZIP file: one deflated entry per file, then the central
// directory. The entries are compressed on several cores at once and written in order;
// deflating at level 9 is by far the slowest step of an archive export.

namespace
{
    constexpr int deflateLevel = 9;
    constexpr size_t streamBufferSize = 32768;
    constexpr std::uint16_t versionNeeded = 20; // deflate
    constexpr std::uint16_t utf8Names = 1 << 11;
    constexpr std::uint16_t deflated = 8;
    constexpr std::uint64_t zipLimit = std::numeric_limits<std::uint32_t>::max();

    struct Entry
    {
        std::string name;
        std::uint16_t dosTime = 0;
        std::uint16_t dosDate = 0;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::vector<unsigned char> compressed;
        std::uint64_t headerOffset = 0;
    };

    juce::File fileFor (const std::filesystem::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.string().c_str()));
    }

    /** Date and time as ZIP stores them (local time, two-second steps, from 1980). */
    void setDosTime (Entry& entry, juce::Time time)
    {
        const auto year = std::clamp (time.getYear(), 1980, 2107);
        entry.dosTime = static_cast<std::uint16_t> ((time.getSeconds() / 2) | (time.getMinutes() << 5) | (time.getHours() << 11));
        entry.dosDate = static_cast<std::uint16_t> (time.getDayOfMonth() | ((time.getMonth() + 1) << 5) | ((year - 1980) << 9));
    }

    Entry compressFile (const juce::File& file, const juce::File& root)
    {
        Entry entry;
        entry.name = file.getRelativePathFrom (root).replaceCharacter ('\\', '/').toStdString();
        setDosTime (entry, file.getLastModificationTime());

        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            throw std::runtime_error (fmt::format ("Could not read {} for the sound archive", file.getFullPathName().toStdString()));

        entry.size = data.getSize();

        if (entry.size > zipLimit)
            throw std::runtime_error (fmt::format ("{} is too large for a sound archive", file.getFullPathName().toStdString()));

        const auto* input = static_cast<const Bytef*> (data.getData());
        entry.crc = static_cast<std::uint32_t> (crc32 (0, input, static_cast<uInt> (entry.size)));

        z_stream stream {};

        if (deflateInit2 (&stream, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error ("Could not start compressing the sound archive");

        entry.compressed.resize (deflateBound (&stream, static_cast<uLong> (entry.size)));
        stream.next_in = const_cast<Bytef*> (input);
        stream.avail_in = static_cast<uInt> (entry.size);
        stream.next_out = entry.compressed.data();
        stream.avail_out = static_cast<uInt> (entry.compressed.size());
        const auto result = deflate (&stream, Z_FINISH);
        entry.compressed.resize (stream.total_out);
        entry.compressedSize = entry.compressed.size();
        deflateEnd (&stream);

        if (result != Z_STREAM_END)
            throw std::runtime_error (fmt::format ("Could not compress {} for the sound archive", entry.name));

        return entry;
    }

    void writeShort (juce::OutputStream& out, std::uint16_t value)
    {
        out.writeShort (static_cast<short> (value));
    }

    void writeInt (juce::OutputStream& out, std::uint64_t value)
    {
        out.writeInt (static_cast<int> (static_cast<std::uint32_t> (value)));
    }

    void writeFlagsAndSizes (juce::OutputStream& out, const Entry& entry)
    {
        writeShort (out, versionNeeded);
        writeShort (out, utf8Names);
        writeShort (out, deflated);
        writeShort (out, entry.dosTime);
        writeShort (out, entry.dosDate);
        writeInt (out, entry.crc);
        writeInt (out, entry.compressedSize);
        writeInt (out, entry.size);
        writeShort (out, static_cast<std::uint16_t> (entry.name.size()));
        writeShort (out, 0); // extra field
    }

    void writeLocalEntry (juce::OutputStream& out, Entry& entry)
    {
        entry.headerOffset = static_cast<std::uint64_t> (out.getPosition());

        if (entry.headerOffset > zipLimit || entry.compressedSize > zipLimit)
            throw std::runtime_error ("The sound archive would be too large");

        writeInt (out, 0x04034b50);
        writeFlagsAndSizes (out, entry);
        out.write (entry.name.data(), entry.name.size());
        out.write (entry.compressed.data(), entry.compressed.size());
        entry.compressed = {}; // only the directory's fields are kept until the end
    }

    void writeDirectory (juce::OutputStream& out, const std::vector<Entry>& entries)
    {
        const auto start = static_cast<std::uint64_t> (out.getPosition());

        for (const auto& entry : entries)
        {
            writeInt (out, 0x02014b50);
            writeShort (out, versionNeeded); // made by: MS-DOS attributes, version 2.0
            writeFlagsAndSizes (out, entry);
            writeShort (out, 0); // comment
            writeShort (out, 0); // first disk
            writeShort (out, 0); // internal attributes
            writeInt (out, 0); // external attributes
            writeInt (out, entry.headerOffset);
            out.write (entry.name.data(), entry.name.size());
        }

        const auto end = static_cast<std::uint64_t> (out.getPosition());

        if (end > zipLimit || entries.size() > 0xFFFF)
            throw std::runtime_error ("The sound archive would be too large");

        writeInt (out, 0x06054b50);
        writeShort (out, 0);
        writeShort (out, 0);
        writeShort (out, static_cast<std::uint16_t> (entries.size()));
        writeShort (out, static_cast<std::uint16_t> (entries.size()));
        writeInt (out, end - start);
        writeInt (out, start);
        writeShort (out, 0); // comment
    }

    /** Compresses the files on worker threads and hands them back in list order. */
    class ParallelCompressor
    {
    public:
        ParallelCompressor (const juce::Array<juce::File>& filesToCompress, const juce::File& rootFolder)
            : files (filesToCompress), root (rootFolder), results (static_cast<std::size_t> (files.size()))
        {
            const auto numWorkers = std::min<std::size_t> (results.size(), std::max (1u, std::thread::hardware_concurrency()));

            for (std::size_t i = 0; i < numWorkers; ++i)
                workers.emplace_back ([this]
                                      { compressFiles(); });
        }

        ~ParallelCompressor()
        {
            stop = true;
            workers.clear(); // joins
        }

        /** Entry i, once compressed; rethrows its failure. */
        Entry take (std::size_t index)
        {
            std::unique_lock lock (mutex);
            ready.wait (lock, [&]
                        { return results[index].has_value() || failure != nullptr; });

            if (failure != nullptr)
                std::rethrow_exception (failure);

            auto entry = std::move (*results[index]);
            results[index].reset();
            return entry;
        }

    private:
        void compressFiles()
        {
            for (;;)
            {
                const auto index = next.fetch_add (1);

                if (index >= results.size() || stop)
                    return;

                try
                {
                    auto entry = compressFile (files.getReference (static_cast<int> (index)), root);
                    const std::lock_guard lock (mutex);
                    results[index] = std::move (entry);
                }
                catch (...)
                {
                    stop = true;
                    const std::lock_guard lock (mutex);

                    if (failure == nullptr)
                        failure = std::current_exception();
                }

                ready.notify_all();
            }
        }

        const juce::Array<juce::File>& files;
        const juce::File root;
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<std::optional<Entry>> results;
        std::exception_ptr failure;
        std::atomic<std::size_t> next { 0 };
        std::atomic<bool> stop { false };
        std::vector<std::jthread> workers;
    };
} // namespace

void zipFolder (const std::filesystem::path& folder, const std::filesystem::path& archive, double* progress)
{
    // A file at the archive's place is replaced by the rename below; a folder is not.
    if (std::filesystem::is_directory (archive))
        std::filesystem::remove (archive);

    const auto root = fileFor (folder);
    auto files = root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    files.sort(); // the same folder always gives the same archive

    const auto target = fileFor (archive);
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        CheckedFileOutputStream stream (temporary.getFile(), streamBufferSize);

        if (! stream.openedOk())
            throw std::runtime_error (fmt::format ("Could not create the sound archive {}: {}", archive.string(), stream.getStatus().getErrorMessage().toStdString()));

        std::vector<Entry> entries;
        entries.reserve (static_cast<std::size_t> (files.size()));

        {
            ParallelCompressor compressor (files, root);

            for (std::size_t i = 0; i < static_cast<std::size_t> (files.size()); ++i)
            {
                if (progress != nullptr)
                    *progress = (static_cast<double> (i) + 0.5) / static_cast<double> (files.size());

                entries.push_back (compressor.take (i));
                writeLocalEntry (stream, entries.back());
            }
        }

        writeDirectory (stream, entries);

        if (! stream.finish (true))
            throw std::runtime_error (fmt::format ("Could not write the sound archive {}: {}", archive.string(), stream.getStatus().getErrorMessage().toStdString()));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (fmt::format ("Could not replace the sound archive {}", archive.string()));

    if (progress != nullptr)
        *progress = 1.0;
}
