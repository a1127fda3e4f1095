#include "pe_image.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "thread_block.h"

/* Offsets and values of the PE/COFF structures used here. */
enum {
  kDosMagic = 0x5A4D,      /* "MZ" */
  kDosNewHeader = 0x3C,    /* e_lfanew */
  kMachineI386 = 0x14C,
  kFileDll = 0x2000,
  kFileRelocsStripped = 0x0001,
  kOptionalMagicPe32 = 0x10B,
  kCoffHeaderBytes = 20,
  kSectionHeaderBytes = 40,
  kDirectoryExport = 0,
  kDirectoryImport = 1,
  kDirectoryBaseReloc = 5,
  kDirectoryTls = 9,
  kRelocAbsolute = 0,
  kRelocHighLow = 3,
  kSectionExecute = 0x20000000,
  kSectionRead = 0x40000000,
  kPageBytes = 4096,
  kDllProcessDetach = 0,
  kDllProcessAttach = 1,
};

static const uint32_t kSectionWrite = 0x80000000u;

typedef struct {
  uint32_t rva, size;
} Directory;

struct PeImage {
  uint8_t* base;
  uint32_t size;
  uint32_t preferred_base;
  uint32_t entry_rva;
  Directory directories[16];
  uint32_t directory_count;
  uint32_t tls_index; /* the thread block's static TLS slot, when there is a TLS directory */
  int tls_attached;
};

typedef uint32_t __attribute__((stdcall)) (*EntryPoint)(uint32_t module, uint32_t reason,
                                                         uint32_t reserved);
typedef void __attribute__((stdcall)) (*TlsCallback)(uint32_t module, uint32_t reason,
                                                      uint32_t reserved);

static int fail(char* error, size_t error_size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(error, error_size, format, arguments);
  va_end(arguments);
  return 0;
}

static uint16_t read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t read32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Whether [rva, rva + bytes) lies inside the image. */
static int in_image(const PeImage* image, uint32_t rva, uint32_t bytes) {
  return rva <= image->size && bytes <= image->size - rva;
}

static uint8_t* at(const PeImage* image, uint32_t rva) { return image->base + rva; }

/* A zero-terminated string at `rva`, wholly inside the image; NULL if not. */
static const char* string_at(const PeImage* image, uint32_t rva) {
  if (!in_image(image, rva, 1)) return NULL;
  const void* end = memchr(at(image, rva), 0, image->size - rva);
  return end ? (const char*)at(image, rva) : NULL;
}

static uint8_t* read_whole_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  uint8_t* bytes = NULL;
  if (fseek(file, 0, SEEK_END) == 0) {
    const long length = ftell(file);
    if (length > 0 && fseek(file, 0, SEEK_SET) == 0 && (bytes = malloc((size_t)length))) {
      if (fread(bytes, 1, (size_t)length, file) != (size_t)length) {
        free(bytes);
        bytes = NULL;
      }
      *size = (size_t)length;
    }
  }
  fclose(file);
  return bytes;
}

/* Reserves the image's address range anywhere but at its preferred base,
 * so that every absolute address in it must be relocated. */
static uint8_t* reserve_away_from(uint32_t preferred, uint32_t size) {
  uint8_t* first = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (first == MAP_FAILED) return NULL;
  if ((uint32_t)(uintptr_t)first != preferred) return first;
  uint8_t* second = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(first, size);
  return second == MAP_FAILED ? NULL : second;
}

static int copy_sections(PeImage* image, const uint8_t* file, size_t file_size,
                         const uint8_t* sections, unsigned count, uint32_t header_bytes,
                         char* error, size_t error_size) {
  if (header_bytes > file_size || header_bytes > image->size) {
    return fail(error, error_size, "headers larger than the file or the image");
  }
  memcpy(image->base, file, header_bytes);
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* section = sections + i * kSectionHeaderBytes;
    const uint32_t virtual_size = read32(section + 8), rva = read32(section + 12);
    const uint32_t raw_size = read32(section + 16), raw_offset = read32(section + 20);
    const uint32_t copied = raw_size < virtual_size || virtual_size == 0 ? raw_size : virtual_size;
    if (rva % kPageBytes) {
      return fail(error, error_size, "section %.8s is not page-aligned", (const char*)section);
    }
    if (!in_image(image, rva, virtual_size > raw_size ? virtual_size : raw_size) ||
        raw_offset > file_size || copied > file_size - raw_offset) {
      return fail(error, error_size, "section %.8s lies outside the file or the image",
                  (const char*)section);
    }
    memcpy(at(image, rva), file + raw_offset, copied);
  }
  return 1;
}

static int apply_relocations(PeImage* image, char* error, size_t error_size) {
  const Directory relocs = image->directories[kDirectoryBaseReloc];
  const uint32_t delta = (uint32_t)(uintptr_t)image->base - image->preferred_base;
  if (!relocs.size) return fail(error, error_size, "no base relocations: the image cannot move");
  if (!in_image(image, relocs.rva, relocs.size)) {
    return fail(error, error_size, "relocation directory outside the image");
  }
  uint32_t offset = 0;
  while (offset + 8 <= relocs.size) {
    const uint8_t* block = at(image, relocs.rva + offset);
    const uint32_t page = read32(block), block_size = read32(block + 4);
    if (block_size < 8 || block_size % 2 || block_size > relocs.size - offset) {
      return fail(error, error_size, "malformed relocation block at +%u", offset);
    }
    for (uint32_t entry = 8; entry < block_size; entry += 2) {
      const uint16_t value = read16(block + entry);
      const unsigned type = value >> 12;
      const uint32_t target = page + (value & 0xFFF);
      if (type == kRelocAbsolute) continue;
      if (type != kRelocHighLow) {
        return fail(error, error_size, "relocation type %u is not one of a 32-bit image", type);
      }
      if (!in_image(image, target, 4)) {
        return fail(error, error_size, "relocation target %#x outside the image", target);
      }
      uint32_t word;
      memcpy(&word, at(image, target), 4);
      word += delta;
      memcpy(at(image, target), &word, 4);
    }
    offset += block_size;
  }
  return 1;
}

static int bind_imports(PeImage* image, PeImportResolver resolve, char* error, size_t error_size) {
  const Directory imports = image->directories[kDirectoryImport];
  if (!imports.size) return 1;
  for (uint32_t rva = imports.rva;; rva += 20) {
    if (!in_image(image, rva, 20)) return fail(error, error_size, "import directory overruns");
    const uint8_t* descriptor = at(image, rva);
    const uint32_t lookup = read32(descriptor), name_rva = read32(descriptor + 12);
    const uint32_t address_table = read32(descriptor + 16);
    if (!name_rva && !address_table) break;
    const char* dll = string_at(image, name_rva);
    if (!dll) return fail(error, error_size, "import descriptor without a DLL name");
    const uint32_t names = lookup ? lookup : address_table;
    for (uint32_t i = 0;; ++i) {
      if (!in_image(image, names + 4 * i, 4) || !in_image(image, address_table + 4 * i, 4)) {
        return fail(error, error_size, "import table of %s overruns", dll);
      }
      const uint32_t thunk = read32(at(image, names + 4 * i));
      if (!thunk) break;
      uint32_t bound;
      if (thunk & 0x80000000u) {
        bound = resolve(dll, NULL, (uint16_t)thunk);
      } else {
        const char* name = string_at(image, thunk + 2); /* after the hint */
        if (!name) return fail(error, error_size, "import of %s without a name", dll);
        bound = resolve(dll, name, 0);
      }
      memcpy(at(image, address_table + 4 * i), &bound, 4);
    }
  }
  return 1;
}

/* Each section gets the access its characteristics ask for, the headers
 * read-only, as the Windows loader leaves them. */
static int protect_sections(PeImage* image, const uint8_t* sections, unsigned count, char* error,
                            size_t error_size) {
  if (mprotect(image->base, kPageBytes, PROT_READ)) {
    return fail(error, error_size, "mprotect of the headers failed");
  }
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* section = sections + i * kSectionHeaderBytes;
    const uint32_t virtual_size = read32(section + 8), rva = read32(section + 12);
    const uint32_t flags = read32(section + 36);
    const uint32_t bytes = (virtual_size + kPageBytes - 1) / kPageBytes * kPageBytes;
    int protection = PROT_NONE;
    if (flags & kSectionRead) protection |= PROT_READ;
    if (flags & kSectionWrite) protection |= PROT_WRITE;
    if (flags & kSectionExecute) protection |= PROT_EXEC;
    if (bytes && in_image(image, rva, bytes) && mprotect(at(image, rva), bytes, protection)) {
      return fail(error, error_size, "mprotect of section %.8s failed", (const char*)section);
    }
  }
  return 1;
}

static int parse_and_map(PeImage* image, const uint8_t* file, size_t file_size,
                         PeImportResolver resolve, char* error, size_t error_size) {
  if (file_size < 0x40 || read16(file) != kDosMagic) {
    return fail(error, error_size, "not an MZ executable");
  }
  const uint32_t pe = read32(file + kDosNewHeader);
  if (pe > file_size || file_size - pe < 4 + kCoffHeaderBytes || memcmp(file + pe, "PE\0\0", 4)) {
    return fail(error, error_size, "no PE signature");
  }
  const uint8_t* coff = file + pe + 4;
  const uint16_t machine = read16(coff), section_count = read16(coff + 2);
  const uint16_t optional_size = read16(coff + 16), characteristics = read16(coff + 18);
  if (machine != kMachineI386) return fail(error, error_size, "machine %#x is not i386", machine);
  if (!(characteristics & kFileDll)) return fail(error, error_size, "not a DLL");
  if (characteristics & kFileRelocsStripped) {
    return fail(error, error_size, "relocations stripped: the image cannot move");
  }
  const uint8_t* optional = coff + kCoffHeaderBytes;
  const size_t sections_offset = (size_t)(optional - file) + optional_size;
  if (optional_size < 96 || sections_offset + (size_t)section_count * kSectionHeaderBytes > file_size ||
      read16(optional) != kOptionalMagicPe32) {
    return fail(error, error_size, "no PE32 optional header");
  }
  image->entry_rva = read32(optional + 16);
  image->preferred_base = read32(optional + 28);
  const uint32_t section_alignment = read32(optional + 32);
  image->size = read32(optional + 56);
  const uint32_t header_bytes = read32(optional + 60);
  image->directory_count = read32(optional + 92);
  if (section_alignment < kPageBytes || image->size == 0 || image->size > 256u << 20) {
    return fail(error, error_size, "unsupported section alignment or image size");
  }
  if (image->directory_count > 16 || 96 + 8 * image->directory_count > optional_size) {
    return fail(error, error_size, "bad data directory count");
  }
  for (uint32_t i = 0; i < image->directory_count; ++i) {
    image->directories[i].rva = read32(optional + 96 + 8 * i);
    image->directories[i].size = read32(optional + 100 + 8 * i);
  }

  image->base = reserve_away_from(image->preferred_base, image->size);
  if (!image->base) return fail(error, error_size, "no address space for %u bytes", image->size);
  const uint8_t* sections = file + sections_offset;
  return copy_sections(image, file, file_size, sections, section_count, header_bytes, error,
                       error_size) &&
         apply_relocations(image, error, error_size) &&
         bind_imports(image, resolve, error, error_size) &&
         protect_sections(image, sections, section_count, error, error_size);
}

PeImage* pe_map(const char* path, PeImportResolver resolve, char* error, size_t error_size) {
  size_t file_size = 0;
  uint8_t* file = read_whole_file(path, &file_size);
  if (!file) {
    fail(error, error_size, "cannot read %s", path);
    return NULL;
  }
  PeImage* image = calloc(1, sizeof *image);
  const int mapped = image && parse_and_map(image, file, file_size, resolve, error, error_size);
  free(file);
  if (!mapped) {
    if (image) pe_unmap(image);
    return NULL;
  }
  return image;
}

uint32_t pe_base(const PeImage* image) { return (uint32_t)(uintptr_t)image->base; }
uint32_t pe_preferred_base(const PeImage* image) { return image->preferred_base; }

int pe_contains(const PeImage* image, uint32_t address) {
  return address >= pe_base(image) && address - pe_base(image) < image->size;
}

/* The export directory's fields: ordinal base, function count, name count
 * and the three tables' addresses. */
typedef struct {
  uint32_t base, functions, names, function_table, name_table, ordinal_table;
} Exports;

static int exports_of(const PeImage* image, Exports* exports) {
  const Directory directory = image->directories[kDirectoryExport];
  if (!directory.size || !in_image(image, directory.rva, 40)) return 0;
  const uint8_t* table = at(image, directory.rva);
  exports->base = read32(table + 16);
  exports->functions = read32(table + 20);
  exports->names = read32(table + 24);
  exports->function_table = read32(table + 28);
  exports->name_table = read32(table + 32);
  exports->ordinal_table = read32(table + 36);
  return in_image(image, exports->function_table, 4 * exports->functions) &&
         in_image(image, exports->name_table, 4 * exports->names) &&
         in_image(image, exports->ordinal_table, 2 * exports->names);
}

static uint32_t function_at(const PeImage* image, const Exports* exports, uint32_t index) {
  if (index >= exports->functions) return 0;
  const uint32_t rva = read32(at(image, exports->function_table + 4 * index));
  const Directory directory = image->directories[kDirectoryExport];
  /* A forwarder names another DLL's export: none is served here. */
  if (!rva || (rva >= directory.rva && rva - directory.rva < directory.size)) return 0;
  return in_image(image, rva, 1) ? pe_base(image) + rva : 0;
}

uint32_t pe_export(const PeImage* image, const char* name) {
  Exports exports;
  if (!exports_of(image, &exports)) return 0;
  for (uint32_t i = 0; i < exports.names; ++i) {
    const char* candidate = string_at(image, read32(at(image, exports.name_table + 4 * i)));
    if (candidate && strcmp(candidate, name) == 0) {
      return function_at(image, &exports, read16(at(image, exports.ordinal_table + 2 * i)));
    }
  }
  return 0;
}

uint32_t pe_export_by_ordinal(const PeImage* image, uint32_t ordinal) {
  Exports exports;
  if (!exports_of(image, &exports) || ordinal < exports.base) return 0;
  return function_at(image, &exports, ordinal - exports.base);
}

/* The TLS directory of a PE32 image holds addresses, relocated like any
 * other: start and end of the initial data, the index variable, the
 * callback list and the zero fill. */
typedef struct {
  uint32_t data_start, data_end, index_address, callbacks, zero_fill;
} TlsDirectory;

static int tls_directory(const PeImage* image, TlsDirectory* tls) {
  const Directory directory = image->directories[kDirectoryTls];
  if (image->directory_count <= kDirectoryTls || !directory.size ||
      !in_image(image, directory.rva, 24)) {
    return 0;
  }
  const uint8_t* fields = at(image, directory.rva);
  tls->data_start = read32(fields);
  tls->data_end = read32(fields + 4);
  tls->index_address = read32(fields + 8);
  tls->callbacks = read32(fields + 12);
  tls->zero_fill = read32(fields + 16);
  return 1;
}

static void run_tls_callbacks(const PeImage* image, const TlsDirectory* tls, uint32_t reason,
                              uint32_t reserved) {
  if (!tls->callbacks) return;
  for (uint32_t slot = tls->callbacks; pe_contains(image, slot); slot += 4) {
    uint32_t callback;
    memcpy(&callback, (const void*)(uintptr_t)slot, 4);
    if (!callback) break;
    ((TlsCallback)(uintptr_t)callback)(pe_base(image), reason, reserved);
  }
}

static uint32_t run_entry_point(const PeImage* image, uint32_t reason, uint32_t reserved) {
  if (!image->entry_rva) return 1;
  return ((EntryPoint)(uintptr_t)(pe_base(image) + image->entry_rva))(pe_base(image), reason,
                                                                      reserved);
}

int pe_attach(PeImage* image) {
  TlsDirectory tls;
  const int has_tls = tls_directory(image, &tls);
  if (has_tls) {
    /* This thread's copy of the initial data, then the zero fill. */
    const uint32_t data_bytes = tls.data_end - tls.data_start;
    if (tls.data_end < tls.data_start || !pe_contains(image, tls.index_address) ||
        (data_bytes && (!pe_contains(image, tls.data_start) ||
                        !pe_contains(image, tls.data_end - 1)))) {
      return 0;
    }
    uint8_t* block = calloc(1, data_bytes + tls.zero_fill + 1);
    if (!block) return 0;
    memcpy(block, (const void*)(uintptr_t)tls.data_start, data_bytes);
    image->tls_index = tib_add_static_tls(block);
    memcpy((void*)(uintptr_t)tls.index_address, &image->tls_index, 4);
    image->tls_attached = 1;
    run_tls_callbacks(image, &tls, kDllProcessAttach, 0);
  }
  return run_entry_point(image, kDllProcessAttach, 0) != 0;
}

int pe_detach(PeImage* image, int process_ending) {
  TlsDirectory tls;
  if (tls_directory(image, &tls)) run_tls_callbacks(image, &tls, kDllProcessDetach, process_ending != 0);
  const int result = run_entry_point(image, kDllProcessDetach, process_ending != 0) != 0;
  if (image->tls_attached) {
    free(tib_remove_static_tls(image->tls_index));
    image->tls_attached = 0;
  }
  return result;
}

void pe_unmap(PeImage* image) {
  if (image->base) munmap(image->base, image->size);
  free(image);
}
