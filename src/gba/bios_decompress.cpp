// Decompression calls of the built-in BIOS: LZ77, Huffman, run-length and the
// difference unfilters. Each reads its source through the bus, builds the
// whole output (exactly the size in the header, stopping inside a run or a
// back-reference when it is reached) and then writes it out.
#include "gba/gba.h"

namespace talvenmor::gba {

namespace {

// A Huffman code longer than the largest tree's depth means the tree is
// malformed; decoding stops instead of walking memory forever.
constexpr u32 kMaxCodeLength = 512;

// Header, output buffer and write-out shared by the byte-stream decoders:
// `step` decodes one unit (a flag group or a run) from src into out at pos,
// never past out's end.
template <typename Step>
void decode_stream(Gba& g, bool to_vram, Step step) {
  const u32 size = g.read32(g.cpu.r[0]) >> 8;
  if (size == 0) return;
  std::vector<u8> out(size);
  u32 src = g.cpu.r[0] + 4;
  u32 pos = 0;
  while (pos < size) step(src, out, pos);
  g.write_decompressed(g.cpu.r[1], out, to_vram);
}

}  // namespace

void Gba::write_decompressed(u32 addr, const std::vector<u8>& bytes, bool halfwords) {
  const std::size_t n = bytes.size();
  if (halfwords) {
    for (std::size_t i = 0; i < n; i += 2) {
      const u16 high = i + 1 < n ? bytes[i + 1] : 0;
      write16(addr + static_cast<u32>(i), static_cast<u16>(bytes[i] | (high << 8)));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) write8(addr + static_cast<u32>(i), bytes[i]);
  }
}

void Gba::hle_lz77(bool to_vram) {
  decode_stream(*this, to_vram, [this](u32& src, std::vector<u8>& out, u32& pos) {
    const u32 size = static_cast<u32>(out.size());
    const u8 flags = read8(src++);
    for (int k = 7; k >= 0 && pos < size; --k) {
      if (flags & (1 << k)) {
        const u8 b0 = read8(src++);
        const u8 b1 = read8(src++);
        const u32 length = (b0 >> 4) + 3u;
        const u32 distance = (((b0 & 0x0Fu) << 8) | b1) + 1;
        for (u32 j = 0; j < length && pos < size; ++j, ++pos) out[pos] = pos >= distance ? out[pos - distance] : 0;
      } else {
        out[pos++] = read8(src++);
      }
    }
  });
}

void Gba::hle_rl(bool to_vram) {
  decode_stream(*this, to_vram, [this](u32& src, std::vector<u8>& out, u32& pos) {
    const u32 size = static_cast<u32>(out.size());
    const u8 flag = read8(src++);
    if (flag & 0x80) {
      const u32 length = (flag & 0x7Fu) + 3;
      const u8 value = read8(src++);
      for (u32 j = 0; j < length && pos < size; ++j) out[pos++] = value;
    } else {
      const u32 length = (flag & 0x7Fu) + 1;
      for (u32 j = 0; j < length && pos < size; ++j) out[pos++] = read8(src++);
    }
  });
}

void Gba::hle_diff_unfilter(bool sixteen_bit, bool to_vram) {
  const u32 size = read32(cpu.r[0]) >> 8;
  if (size == 0) return;
  std::vector<u8> out(size);
  const u32 src = cpu.r[0] + 4;
  if (sixteen_bit) {
    u16 sum = 0;
    for (u32 i = 0; i < (size + 1) / 2; ++i) {
      sum = static_cast<u16>(sum + read16(src + 2 * i));
      out[2 * i] = static_cast<u8>(sum);
      if (2 * i + 1 < size) out[2 * i + 1] = static_cast<u8>(sum >> 8);
    }
  } else {
    u8 sum = 0;
    for (u32 i = 0; i < size; ++i) {
      sum = static_cast<u8>(sum + read8(src + i));
      out[i] = sum;
    }
  }
  write_decompressed(cpu.r[1], out, to_vram);
}

void Gba::hle_huffman() {
  const u32 header = read32(cpu.r[0]);
  const u32 size = header >> 8;
  if (size == 0) return;
  const u32 width = (header & 15) == 4 ? 4 : 8;
  const u32 value_mask = (1u << width) - 1;
  const u32 tree_size = read8(cpu.r[0] + 4);
  const u32 root = cpu.r[0] + 5;
  u32 stream = cpu.r[0] + 4 + 2 * tree_size + 2;

  std::vector<u32> words;
  words.reserve((size + 3) / 4);
  const u64 total_bits = static_cast<u64>(size) * 8;
  u64 emitted_bits = 0;
  u32 word = 0;
  u32 filled = 0;
  u32 node = root;
  u8 value = read8(root);
  u32 depth = 0;
  while (emitted_bits < total_bits) {
    const u32 bits = read32(stream);
    stream += 4;
    for (int b = 31; b >= 0 && emitted_bits < total_bits; --b) {
      const u32 bit = (bits >> b) & 1;
      const bool is_data = bit ? (value & 0x40) : (value & 0x80);
      node = (node & ~1u) + (value & 0x3Fu) * 2 + 2 + bit;
      value = read8(node);
      if (!is_data) {
        if (++depth > kMaxCodeLength) {
          emitted_bits = total_bits;  // malformed tree: stop with what was decoded
          break;
        }
        continue;
      }
      word |= (value & value_mask) << filled;
      filled += width;
      emitted_bits += width;
      if (filled == 32) {
        words.push_back(word);
        word = 0;
        filled = 0;
      }
      node = root;
      value = read8(root);
      depth = 0;
    }
  }
  if (filled > 0) words.push_back(word);
  u32 dst = cpu.r[1];
  for (u32 w : words) {
    write32(dst, w);
    dst += 4;
  }
}

}  // namespace talvenmor::gba
