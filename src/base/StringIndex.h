// An index from texts to entries kept elsewhere that hold them, for many
// keys looked up once per record: open addressing with linear probing, so
// a lookup reads one slot and then the entry it points to, where a node
// map chases a chain through memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace lorvant {

// KeyOf(const T&) gives an entry's key; it must not change while indexed.
template <typename T, typename KeyOf>
class TStringIndex {
 public:
  TStringIndex() = default;
  TStringIndex(const TStringIndex&) = delete;
  TStringIndex& operator=(const TStringIndex&) = delete;

  // The entry indexed under key, or nullptr.
  T* Find(std::string_view key) const {
    if (size_ == 0) return nullptr;
    const uint64_t hash = Hash(key);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && KeyOf()(*slot.entry) == key) return slot.entry;
    }
  }

  // Indexes entry under its key, which must not be indexed yet.
  void Insert(T* entry) {
    // Filled up to four fifths: a few more slots to probe, in one or two
    // lines of memory, for far less memory than a node map.
    if ((size_ + 1) * 5 > slots_.size() * 4) Grow();
    Place(Slot{Hash(KeyOf()(*entry)), entry});
    ++size_;
  }

  // Takes key out of the index; nothing when it is not there.
  void Erase(std::string_view key) {
    if (size_ == 0) return;
    const uint64_t hash = Hash(key);
    size_t i = hash & mask_;
    while (true) {
      if (slots_[i].entry == nullptr) return;
      if (slots_[i].hash == hash && KeyOf()(*slots_[i].entry) == key) break;
      i = (i + 1) & mask_;
    }
    // Later slots of the run move back where a lookup stops before them,
    // so no marker of a removed entry is ever left to probe past.
    for (size_t j = (i + 1) & mask_; slots_[j].entry != nullptr; j = (j + 1) & mask_) {
      const size_t home = slots_[j].hash & mask_;
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = Slot();
    --size_;
  }

  void Clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
  }

  size_t Size() const { return size_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    T* entry = nullptr;  // nullptr: a free slot
  };

  static uint64_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }

  void Place(const Slot& slot) {
    size_t i = slot.hash & mask_;
    while (slots_[i].entry != nullptr) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.entry != nullptr) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
};

}  // namespace lorvant
