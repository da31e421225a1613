/** @file
  x86-64 paging: the control-register bits that shape the walk and the bits
  of a paging-structure entry. Usable from C and C++, freestanding, and by
  the simulator that lays out page tables for the host build.
**/
#ifndef INDUSTRY_STANDARD_PAGING_H_
#define INDUSTRY_STANDARD_PAGING_H_

//
// CR0: system control flags.
//
#define CR0_PE 0x0000000000000001ULL  // protected mode
#define CR0_WP 0x0000000000010000ULL  // write protect: supervisor writes honour R/W
#define CR0_PG 0x0000000080000000ULL  // paging

//
// CR3: physical address of the top-level paging table. Bits 0-11 carry the
// process-context identifier (CR4.PCIDE set) or the PWT/PCD cache flags.
//
#define CR3_TABLE_ADDRESS_MASK 0x000FFFFFFFFFF000ULL
#define CR3_PWT                0x0000000000000008ULL
#define CR3_PCD                0x0000000000000010ULL
#define CR3_PCID_MASK          0x0000000000000FFFULL

//
// CR4: paging extensions and control-flow enforcement.
//
#define CR4_PAE   0x0000000000000020ULL
#define CR4_LA57  0x0000000000001000ULL  // 5-level paging: the walk starts at level 5
#define CR4_PCIDE 0x0000000000020000ULL
#define CR4_PKE   0x0000000000400000ULL  // protection keys for user pages: bits 59-62 of leaf entries
#define CR4_CET   0x0000000000800000ULL  // control-flow enforcement: CR0.WP may not be cleared
#define CR4_PKS   0x0000000001000000ULL  // protection keys for supervisor pages, the same bits

//
// Paging-structure entry, every level. A table holds 512 entries of 8 bytes
// in one 4 KiB page; linear address 0 selects entry 0 at every level.
//
#define PAGE_TABLE_ENTRY_COUNT 512
#define PAGE_TABLE_SIZE        0x1000ULL
#define PAGE_ENTRY_P           0x0000000000000001ULL  // present
#define PAGE_ENTRY_RW          0x0000000000000002ULL  // writable
#define PAGE_ENTRY_US          0x0000000000000004ULL  // user accessible
#define PAGE_ENTRY_PWT         0x0000000000000008ULL  // write-through
#define PAGE_ENTRY_PCD         0x0000000000000010ULL  // cache disable
#define PAGE_ENTRY_A           0x0000000000000020ULL  // accessed: set by the processor
#define PAGE_ENTRY_D           0x0000000000000040ULL  // dirty, leaf entries: set by the processor
#define PAGE_ENTRY_PS          0x0000000000000080ULL  // page size, levels 3 and 2: a 1 GiB or 2 MiB leaf
#define PAGE_ENTRY_PAT         0x0000000000000080ULL  // memory type selector, level 1
#define PAGE_ENTRY_G           0x0000000000000100ULL  // global translation
#define PAGE_ENTRY_FRAME_MASK  0x000FFFFFFFFFF000ULL  // next table or 4 KiB frame
#define PAGE_ENTRY_XD          0x8000000000000000ULL  // execute-disable (EFER.NXE set)

//
// Bits 52-62 of a leaf entry are ignored by the processor while protection
// keys are off. The entry that maps page 0 keeps in them the count of
// references that hold the page open; bit 63 (XD) is not part of it. With
// CR4.PKE or CR4.PKS set, bits 59-62 are the page's protection key, and the
// count keeps to bits 52-58.
//
#define PAGE_ENTRY_PROTECTION_KEY_MASK 0x7800000000000000ULL
#define PAGE_ZERO_COUNT_SHIFT          52
#define PAGE_ZERO_COUNT_MASK           0x7FF0000000000000ULL
#define PAGE_ZERO_COUNT_ONE            0x0010000000000000ULL
#define PAGE_ZERO_COUNT_MAX            0x7FFULL
#define PAGE_ZERO_KEYED_COUNT_MASK     0x07F0000000000000ULL
#define PAGE_ZERO_KEYED_COUNT_MAX      0x7FULL

//
// Sizes mapped by one entry.
//
#define PAGE_SIZE_4K 0x1000ULL
#define PAGE_SIZE_2M 0x200000ULL
#define PAGE_SIZE_1G 0x40000000ULL

#endif
