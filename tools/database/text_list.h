// The texts of a layout by index, read where they are held: the strings of
// a vector, or one string member of each element of a vector, so that a
// source of millions of texts is arranged without a copy of them.
#ifndef QVDB_TEXT_LIST_H
#define QVDB_TEXT_LIST_H

#include <cstddef>
#include <string>
#include <vector>

class TextList {
 public:
  TextList(const std::vector<std::string>& texts)
      : first_(reinterpret_cast<const char*>(texts.data())),
        stride_(sizeof(std::string)),
        size_(texts.size()) {}
  // items[0].*text, items[1].*text ...
  template <class T>
  TextList(const std::vector<T>& items, std::string T::*text)
      : first_(items.empty() ? nullptr : reinterpret_cast<const char*>(&(items[0].*text))),
        stride_(sizeof(T)),
        size_(items.size()) {}

  const std::string& operator[](size_t i) const {
    return *reinterpret_cast<const std::string*>(first_ + i * stride_);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const char* first_;
  size_t stride_;  // bytes from one text to the next
  size_t size_;
};

#endif
