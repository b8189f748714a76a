// The identity of a file (its device and inode), and a compact set of them: what the walk
// uses to list one file once, however many names or mounts reach it.
#pragma once

#include <algorithm>
#include <bit>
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
// no allocation per entry, for walks of hundreds of thousands of files. A slot holds a group of
// 64 neighbouring inode numbers of one device and which of them are in the set (16 bytes): the
// files of a directory mostly have neighbouring inode numbers, so a walk's inserts mostly find
// their group's slot still in the processor's cache, where a slot per file sent nearly every
// insert to memory (a walk of 100,000 small files in 25,000 directories spent 9% of its own
// thread's time there). The device is kept as its index among the first devices met (a walk
// meets few) beside the group, which needs the inode number to fit in 48 bits, as it does on the
// file systems in use (so no group is kFree); a pair that does not fit goes to a set of its own.
class FileIdSet {
  public:
    // True when id was not in the set yet; it is in the set afterwards.
    bool insert(FileId id) {
        uint64_t group = 0;
        if (!pack(id, group)) return others_.insert(id).second;
        const uint64_t bit = uint64_t{1} << (id.ino % kGroupInodes);
        if ((used_ + 1) * 4 > slots_.size() * 3) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t h = hash(group) & mask;; h = (h + 1) & mask) {
            Slot& slot = slots_[h];
            if (slot.group == kFree) {
                slot.group = group;
                slot.inodes = bit;
                ++used_;
                return true;
            }
            if (slot.group == group) {
                if ((slot.inodes & bit) != 0) return false;
                slot.inodes |= bit;
                return true;
            }
        }
    }

  private:
    static constexpr uint64_t kFree = ~0ull;
    static constexpr unsigned kInodeBits = 48;
    static constexpr uint64_t kGroupInodes = 64;  // the bits of Slot::inodes
    // The bits a group number takes: inode numbers of 48 bits, less those of a place in a group.
    static constexpr unsigned kGroupBits = kInodeBits - std::countr_zero(kGroupInodes);
    // Devices kept as an index, at most (they are looked up one by one; a walk meets few).
    static constexpr size_t kMostDevices = 256;

    struct Slot {
        uint64_t group = kFree;  // device index and inode number / 64
        uint64_t inodes = 0;     // bit k: inode number group * 64 + k
    };

    bool pack(FileId id, uint64_t& group) {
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
        group = (static_cast<uint64_t>(lastDevice_) << kGroupBits) | (id.ino / kGroupInodes);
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
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        used_ = 0;
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.group == kFree) continue;
            size_t h = hash(slot.group) & mask;
            while (slots_[h].group != kFree) h = (h + 1) & mask;
            slots_[h] = slot;
            ++used_;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;  // slots taken: groups
    std::vector<uint64_t> devices_;
    size_t lastDevice_ = 0;
    std::set<FileId> others_;
};

}  // namespace varnick
