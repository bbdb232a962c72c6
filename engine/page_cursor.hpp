// The body writer's cursor into the page buffer: the write position and the end of the
// free part. The scanner's loops keep a copy of their own, so that the position stays
// in a register while bytes are stored, and ask for room before each piece of work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tarnwick/files/file_layer.hpp"

namespace tarnwick {

struct PageCursor {
    // Runs of up to this many bytes are copied as one fixed-size block.
    static constexpr std::size_t kShortRun = 16;

    char* o;
    char* limit;
    PageFile* page;

    // A cursor with at least `size` bytes of room.
    static PageCursor Start(PageFile& file, std::size_t size) {
        PageCursor out{nullptr, nullptr, &file};
        out.o = file.Room(size, out.limit);
        return out;
    }
    // Makes sure of `size` bytes of room, at most PageFile::kRoomLimit.
    void Need(std::size_t size) {
        if (static_cast<std::size_t>(limit - o) < size) Take(Refill(*page, o, size));
    }
    template <std::size_t N>
    void Put(const char (&text)[N]) noexcept {
        std::memcpy(o, text, N - 1);
        o += N - 1;
    }
    // A text of a size known when compiled (the markup table's texts).
    template <typename Text>
        requires requires { Text::size(); }
    void Put(const Text& text) noexcept {
        std::memcpy(o, text.data(), Text::size());
        o += Text::size();
    }
    void Put(char c) noexcept { *o++ = c; }
    // Any number of bytes: in pieces when they do not fit the buffer's free part.
    void PutRun(const char* p, std::size_t size) {
        if (static_cast<std::size_t>(limit - o) < size) {
            // A copy goes to the slow path and comes back, so that this cursor never
            // leaves the registers.
            *this = PutInPieces(*this, p, size);
            return;
        }
        std::memcpy(o, p, size);
        o += size;
    }
    static PageCursor PutInPieces(PageCursor out, const char* p, std::size_t size) {
        while (static_cast<std::size_t>(out.limit - out.o) < size) {
            const auto room = static_cast<std::size_t>(out.limit - out.o);
            std::memcpy(out.o, p, room);
            out.o += room;
            p += room;
            size -= room;
            out.Take(Refill(*out.page, out.o, std::min(size, PageFile::kRoomLimit)));
        }
        std::memcpy(out.o, p, size);
        out.o += size;
        return out;
    }
    // A run of bytes that lies in readable memory up to `readable`: short runs go as one
    // block of kShortRun bytes, of which only `size` count (the room asked for before
    // each byte's handling covers the block).
    void PutShort(const char* p, std::size_t size, const char* readable) {
        if (size <= kShortRun && readable - p >= static_cast<std::ptrdiff_t>(kShortRun) &&
            limit - o >= static_cast<std::ptrdiff_t>(kShortRun)) {
            std::memcpy(o, p, kShortRun);
            o += size;
        } else {
            PutRun(p, size);
        }
    }
    // Takes the bytes up to the cursor as written.
    void Done() noexcept { page->Commit(o); }

private:
    // The free part of the page buffer after the page has been given room.
    struct Room {
        char* begin;
        char* end;
    };

    // Takes the bytes up to `o` as written and asks the page for room for `size` more.
    // The cursor's fields go in and come back by value, so that they are never stored.
    static Room Refill(PageFile& page, char* o, std::size_t size) {
        page.Commit(o);
        Room room{};
        room.begin = page.Room(size, room.end);
        return room;
    }
    void Take(const Room& room) noexcept {
        o = room.begin;
        limit = room.end;
    }
};

}  // namespace tarnwick
