// The create phase: measure the catalog's files and print the data
// library's source, an array sized for them and its lookup functions.
#include <stdio.h>
#include <string.h>

#include "dataembed.h"

// 1 when text can stand in a C string literal.
static int literal_safe(const char *text) {
  for (const unsigned char *p = (const unsigned char *)text; *p; p++)
    if (*p == '"' || *p == '\\' || *p < 0x20 || *p == 0x7F) return 0;
  return 1;
}

static void tz_name(int kind, char *name, size_t size) {
  char dir[256];
  ub4 tzsize = 0;
  dataembedTZPath(kind, dir, sizeof dir, name, size, &tzsize);
  if (!literal_safe(name)) {
    slzprintf("Error: Time zone file name %s cannot be used in the generated source\n", name);
    slzexit(1);
  }
}

static ub4 measure(const dataembedCatalog *cat, ub4 i) {
  drxerr err;
  dataembedClearError(&err);
  SlfFfile *f = SlfFopen(cat->names[i], 0, SLF_FOPEN_READ, 0, 0, &err, 0);
  if (f == nullptr) {
    slzprintf("Error: Cannot open file %s\n", cat->names[i]);
    dataembedPrintError(&err);
    slzexit(1);
  }
  dataembedClearError(&err);
  sb8 size = SlfFseekn(f, 0, 2, &err, 0) == 0 ? SlfFtelln(f, &err, 0) : -1;
  if (size < 0) {  // a failed tell leaves the size as unknown as a failed seek
    slzprintf("Error: Cannot seek to the end of file %s\n", cat->names[i]);
    dataembedPrintError(&err);
    slzexit(1);
  }
  if (size > 0xFFFFFFFFLL) size = 0xFFFFFFFFLL;
  if ((ub4)size != cat->sizes[i])
    slzprintf(DATAEMBED_SIZE_MESSAGE, cat->names[i], (int)i,
              (int)cat->sizes[i], (int)size);
  dataembedClearError(&err);
  SlfFclose(f, &err, 0);
  return (ub4)size;
}

static void print_source(const char *p, ub4 n, ub4 arrsize, ub4 total, const char *small, const char *large) {
  slzprintf("\n/* NOTE: THIS IS A GENERATED FILE.  DO NOT MODIFY                       */\n\n\n");
  static const char *const kIncludes[][2] = {
      {"DRXSTDLIB", "stdlib.h"}, {"DRXSTRING", "string.h"}, {"DRXASSERT", "assert.h"}, {"ZPI_DROVIX", "zpi.h"}};
  for (const auto &inc : kIncludes) slzprintf("#ifndef %s\n#include <%s>\n#endif\n\n", inc[0], inc[1]);
  slzprintf("\n");
  for (int k = 0; k < 4; k++) slzprintf("#define DATAEMBED_PATTERN_%d  %#08lX\n", k, (unsigned long)dataembedMarker[k]);
  slzprintf("#define DATAEMBED_PATTERN "
            "{DATAEMBED_PATTERN_0,DATAEMBED_PATTERN_1,DATAEMBED_PATTERN_2,DATAEMBED_PATTERN_3}\n");
  slzprintf("#define DATAEMBED_PATLEN   %ld\n", 16L);
  slzprintf("#define %s_VSNNUM   %d\n", p, (int)vsnnum);
  slzprintf("#define %s_NUMFILES   %d\n", p, (int)n);
  slzprintf("#define %s_ARRSIZE    %ld    /* totalBytes = %ld */\n", p, (long)arrsize, (long)total);
  slzprintf("\n#define DATAEMBED_ARR_HDR  %ld\n\n\n", 16L);
  slzprintf("typedef struct dataembedFR {ub4 offset_dataembedFR; ub4 name_dataembedFR; "
            "ub4 size_dataembedFR; ub4 attrib_dataembedFR;} dataembedFR;\n\n");
  slzprintf("typedef struct lfvDCtx {drxtext *smalltz_lfvDCtx; drxtext *largetz_lfvDCtx;} lfvDCtx;\n\n\n");
  slzprintf("static const ub4 %sFileBuffer[%s_ARRSIZE] = {DATAEMBED_PATTERN_0, DATAEMBED_PATTERN_1, "
            "DATAEMBED_PATTERN_2, DATAEMBED_PATTERN_3, %s_VSNNUM, (ub4)0, %s_NUMFILES, %s_ARRSIZE};\n",
            p, p, p, p, p);
  slzprintf("static const ub1 *%sSrcOff = (const ub1*)0;\n", p);
  slzprintf("static const lfvDCtx %sdctx = {(drxtext *)\"%s\", (drxtext *)\"%s\"};\n", p, small, large);
  slzprintf("const ub1 *%sGetFileBuffer(drxtext *fname, ub4 *fsize);\n", p);
  slzprintf("\n\nub4 %sGetNumFiles(void)\n{\n  return %s_NUMFILES;\n}\n", p, p);
  // The header words are read as the library file holds them: the store
  // writes them after the build, so the initialiser the compiler sees
  // says nothing of their values. The store version is set last, when
  // the whole array was written: a library whose store did not finish
  // is refused.
  slzprintf("\n\nvoid %sInitSrcOff(void)\n{\n"
            "  const volatile ub4 *hdr = (const volatile ub4 *)%sFileBuffer;\n"
            "  if (hdr[5] == %s_VSNNUM && hdr[6] == %s_NUMFILES && hdr[7] == %s_ARRSIZE)\n"
            "    %sSrcOff = (const ub1 *)%sFileBuffer + DATAEMBED_PATLEN + DATAEMBED_ARR_HDR;\n"
            "  else\n"
            "    %sSrcOff = (const ub1 *)0;\n}\n",
            p, p, p, p, p, p, p, p);
  slzprintf("\n\nsword %sInit(metaCtx, libCtx, argfmt, argc, argv)\n"
            "dvoid *metaCtx;  /* The metacontext */\n"
            "dvoid *libCtx;   /* The context for this package if previously called */\n"
            "ub4 argfmt;      /* What am I supposed to do? */\n"
            "sword argc;      /* argc if I am being called as a program */\n"
            "dvoid *argv[];   /* argv if I am being called as a program */\n"
            "{\n"
            "  %sInitSrcOff();\n"
            "  if (!%sSrcOff)\n"
            "    return ZPI_ERROR;\n"
            "  return ZPISharedLibInit(metaCtx, libCtx, argfmt, argc, argv,\n"
            "                          (ZPIEnvCallbackType)%sGetFileBuffer);\n}\n",
            p, p, p, p);
  slzprintf("\n\nconst drxtext *%sGetFileName(ub4 i)\n{\n"
            "  const dataembedFR *rec = (const dataembedFR *)%sSrcOff;\n"
            "  if (rec && i < %s_NUMFILES)\n"
            "    return (const drxtext *)(%sSrcOff + rec[i].name_dataembedFR);\n"
            "  return (const drxtext *)0;\n}\n",
            p, p, p, p);
  // The order the store sorts the names by: bytes unsigned, ASCII
  // letters folded to lower case. The runtime's stricmp is no stand-in:
  // it compares signed bytes, and folds other letters once the loading
  // program sets a locale.
  slzprintf("\n\nstatic sword %sNameCompare(const void *fname, const void *frec)\n{\n"
            "  const dataembedFR *rec = (const dataembedFR *)frec;\n"
            "  const ub1 *a = (const ub1 *)fname;\n"
            "  const ub1 *b = %sSrcOff + rec->name_dataembedFR;\n"
            "  for (;; a++, b++)\n"
            "  {\n"
            "    sword x = *a, y = *b;\n"
            "    if (x >= 'A' && x <= 'Z')\n"
            "      x += 'a' - 'A';\n"
            "    if (y >= 'A' && y <= 'Z')\n"
            "      y += 'a' - 'A';\n"
            "    if (x != y)\n"
            "      return x - y;\n"
            "    if (x == 0)\n"
            "      return 0;\n"
            "  }\n}\n",
            p, p);
  slzprintf("\n\nconst ub1 *%sGetFileBuffer(drxtext *fname, ub4 *fsize)\n{\n"
            "  const dataembedFR *rec;\n"
            "  if (fsize && *fsize)\n"
            "    return (const ub1 *)&%sdctx;\n"
            "  if (!%sSrcOff)\n"
            "    return (const ub1 *)0;\n"
            "  rec = (const dataembedFR *)bsearch(fname, %sSrcOff, %s_NUMFILES, sizeof(dataembedFR),\n"
            "                                     %sNameCompare);\n"
            "  if (rec)\n"
            "  {\n"
            "    assert(rec->size_dataembedFR < sizeof(%sFileBuffer) - %s_NUMFILES * sizeof(dataembedFR));\n"
            "    assert(rec->offset_dataembedFR + rec->size_dataembedFR < sizeof(%sFileBuffer));\n"
            "    if (fsize)\n"
            "      *fsize = rec->size_dataembedFR;\n"
            "    return %sSrcOff + rec->offset_dataembedFR;\n"
            "  }\n"
            "  return (const ub1 *)0;\n}\n",
            p, p, p, p, p, p, p, p, p, p);
}

void dataembedCreate(int argc, char **argv) {
  char list[DATAEMBED_MAX_PATH], comp[DATAEMBED_MAX_PATH];
  snprintf(list, sizeof list, "%s", argv[2]);
  snprintf(comp, sizeof comp, "%s", argc > 4 ? argv[4] : "zpiei");
  dataembedCatalog *cat = (dataembedCatalog *)ss_mem_alc(sizeof(dataembedCatalog));
  if (cat == nullptr) {
    slzprintf("Error: SlmMalloc failed in dataembedCreates\n");
    slzexit(1);
  }
  dataembedScanPathList(list, argc > 3 ? argv[3] : nullptr, cat);
  static ub4 sizes[DATAEMBED_MAX_FILES];
  for (ub4 i = 0; i < cat->count; i++) sizes[i] = measure(cat, i);
  ub8 total = dataembedArrayBytes(cat, sizes);
  // The source states the array's bytes, and the store phase its sizes,
  // as signed 32-bit numbers; nor can an x64 image address a larger one.
  if (total > DATAEMBED_MAX_ARRAY_BYTES) {
    slzprintf("Error: The files need %I64u bytes, more than one data library can hold\n",
              (unsigned long long)total);
    slzexit(1);
  }
  char small[256], large[256];
  tz_name(1, small, sizeof small);
  tz_name(2, large, sizeof large);
  print_source(comp, cat->count, (ub4)((total + 3) / 4), (ub4)total, small, large);
  dataembedFreeCatalog(cat);
}
