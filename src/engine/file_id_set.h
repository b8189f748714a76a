// The identity of a file (its device and inode), and a compact set of them: what the walk
// uses to list one file once, however many names or mounts reach it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace varnick {

struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

// A set of (device, inode) pairs with open addressing: one probe per file in the common case and
// no allocation per entry, for walks of hundreds of thousands of files. An entry takes 8 bytes:
// the device as its index among the first devices met (a walk meets few) and the inode number,
// which fits in 48 bits on the file systems in use (so no key is kFree); a pair that does not
// fit goes to a set of its own.
class FileIdSet {
  public:
    // True when id was not in the set yet; it is in the set afterwards.
    bool insert(FileId id) {
        uint64_t key = 0;
        if (!pack(id, key)) return others_.insert(id).second;
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t h = hash(key) & mask;; h = (h + 1) & mask) {
            if (slots_[h] == kFree) {
                slots_[h] = key;
                ++used_;
                return true;
            }
            if (slots_[h] == key) return false;
        }
    }

  private:
    static constexpr uint64_t kFree = ~0ull;
    static constexpr unsigned kInodeBits = 48;
    // Devices kept as an index, at most (they are looked up one by one; a walk meets few).
    static constexpr size_t kMostDevices = 256;

    bool pack(FileId id, uint64_t& key) {
        if (id.ino >> kInodeBits != 0) return false;
        if (lastDevice_ >= devices_.size() || devices_[lastDevice_] != id.dev) {
            const auto it = std::find(devices_.begin(), devices_.end(), id.dev);
            if (it == devices_.end()) {
                if (devices_.size() == kMostDevices) return false;
                devices_.push_back(id.dev);
                lastDevice_ = devices_.size() - 1;
            } else {
                lastDevice_ = static_cast<size_t>(it - devices_.begin());
            }
        }
        key = (static_cast<uint64_t>(lastDevice_) << kInodeBits) | id.ino;
        return true;
    }

    static size_t hash(uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 31;
        return static_cast<size_t>(x);
    }

    void grow() {
        std::vector<uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 4096 : old.size() * 2, kFree);
        used_ = 0;
        const size_t mask = slots_.size() - 1;
        for (const uint64_t key : old) {
            if (key == kFree) continue;
            size_t h = hash(key) & mask;
            while (slots_[h] != kFree) h = (h + 1) & mask;
            slots_[h] = key;
            ++used_;
        }
    }

    std::vector<uint64_t> slots_;
    size_t used_ = 0;
    std::vector<uint64_t> devices_;
    size_t lastDevice_ = 0;
    std::set<FileId> others_;
};

}  // namespace varnick
