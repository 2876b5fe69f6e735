/* The product's XML library: parser, DOM, XSLT processor, XSLT virtual
 * machine and its compiler, XPath, XML Schema. Plain C interface.
 *
 * Conventions (every call):
 * - XmlStatus: 0 is success; the numbers below never change.
 * - A call given an XmlStatus address writes it (0 included) when the
 *   address is non-NULL and returns a pointer, NULL on failure. Creators
 *   without one report failure by NULL alone. The rest return a status.
 * - Every pointer argument may be NULL: the call then returns
 *   XMLERR_NULL_ARG, NULL or 0, and never crashes.
 * - Property lists follow the fixed arguments as (name, value) pairs and
 *   end with a NULL name; a NULL text value leaves a property unset.
 *   Integer properties are read as int, texts as const char *, "stdio"
 *   as FILE *. An unknown name fails the call with XMLERR_BAD_PROPERTY.
 * - Texts passed in (paths, names, values, expressions) are NUL-ended
 *   byte strings: in the data encoding when that has 8-bit units, in
 *   UTF-8 when it has 16-bit units. Texts handed out from document content
 *   are in the data encoding: when XmlIsUnicode is non-zero they are
 *   little-endian 16-bit units ended by a 0 unit. URIs, encoding names,
 *   version texts, parameter values read back and target namespaces are
 *   always byte strings.
 * - Texts handed out live until their document is freed (DOM), for the
 *   callback only (events), or until their owner is destroyed or used
 *   again (XPath and machine results).
 * - The library's own messages (parse, XSLT and schema errors) go to
 *   standard error, one line each: "drxxml: error|warning: <place>: <text>",
 *   or to the context's errfn.
 * - Encodings: UTF-8, UTF-16 (LE, BE), ISO-8859-1 to -16, US-ASCII, and
 *   the system's code pages: windows-1250 to -1258, windows-874,
 *   Shift_JIS, EUC-JP, ISO-2022-JP, GBK (GB2312), EUC-KR, Big5, GB18030,
 *   KOI8-R, KOI8-U, IBM437, IBM850, IBM852, IBM855, IBM857, IBM866,
 *   macintosh (and their usual aliases), as far as the system has them.
 *   Characters an output encoding cannot hold become
 *   character references; output in an encoding none of these serves
 *   fails with XMLERR_BAD_ENCODING.
 * - Names (paths, URIs, base URIs) are in the ANSI code page. A Windows
 *   path given where a URI or base URI is taken (a name with a backslash,
 *   a drive letter and colon as in "C:/dir/x.xsl", a "\\?\" name) is the
 *   file URI of the place it names, and a document loaded from a path has
 *   that path's URI, so that references relative to it resolve; other
 *   names are URIs, with what cannot stand in a URI (non-ASCII characters,
 *   blanks) escaped as UTF-8. Files named by URIs are opened with the
 *   wide calls: the unescaped bytes as UTF-8 where they are that, else
 *   ANSI. An empty base URI is none: a document keeps its own.
 * - Transformations, and the processor's stylesheet compiles, run on a
 *   1 GiB stack: the caller's when it has that room (the drivers reserve
 *   it), else a library thread's. Up to 3000 nested templates for
 *   the processor, 50 per "VMStack" entry up to 10000 for the machine;
 *   deeper recursion fails the call with XMLERR_XSL_RUN and a message.
 *   A stack exhausted anyway ends the process with a message and exit
 *   code 0xC00000FD.
 * - No network but what the caller names: a document or stylesheet named
 *   by an http URI ("uri", XmlStylevmCompileURI, XmlStylevmTransformURI,
 *   XmlSchemaLoad) is read from there, and the stylesheet modules that a
 *   stylesheet so named (or compiled under an http base URI) includes or
 *   imports by relative references below its directory. Nothing else
 *   fetches from the network: stylesheets cannot write files, create
 *   directories or reach the network, and no plug-in modules are loaded.
 *   Local files (DTDs, entities, includes, document()) are read. No XML
 *   catalog is read. */
#ifndef DRXXML_H
#define DRXXML_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DRXXML_BUILD)
#define DRXXML_API __declspec(dllexport)
#else
#define DRXXML_API __declspec(dllimport)
#endif

typedef uint32_t XmlStatus;

/* Status numbers. */
#define XMLERR_OK              0
#define XMLERR_NULL_ARG        1  /* a required argument or source property is NULL or absent */
#define XMLERR_BAD_PROPERTY    2  /* unknown property name */
#define XMLERR_BAD_VALUE       3  /* value out of range, or two sources given */
#define XMLERR_NO_MEMORY       4
#define XMLERR_BAD_ENCODING    5  /* unknown or unsupported encoding name */
#define XMLERR_OPEN            6  /* file or URI cannot be opened or read */
#define XMLERR_NOT_WELL_FORMED 7
#define XMLERR_NOT_VALID       8  /* DTD validation failed */
#define XMLERR_XSL_COMPILE     9  /* stylesheet not usable */
#define XMLERR_XSL_RUN        10  /* transformation failed or was refused */
#define XMLERR_BAD_NAME       11  /* parameter or element name malformed */
#define XMLERR_XPATH_PARSE    12
#define XMLERR_XPATH_EVAL     13
#define XMLERR_SCHEMA_LOAD    14
#define XMLERR_SCHEMA_INVALID 15  /* instance not valid */
#define XMLERR_SCHEMA_NONE    16  /* no schema available */
#define XMLERR_BYTECODE       17  /* byte code damaged: header, checksum or structure */
#define XMLERR_BYTECODE_KIND  18  /* XPath byte code where a stylesheet is needed, or the reverse */
#define XMLERR_OUTPUT         19  /* write failed, or an output callback returned non-zero */
#define XMLERR_ABORTED        20  /* an event callback returned non-zero */
#define XMLERR_NOT_FOUND      21  /* name not loaded or not set */
#define XMLERR_NOT_SUPPORTED  22  /* non-NULL reserved argument or unsupported flag */

typedef char XmlText;
typedef struct XmlCtx XmlCtx;
typedef struct XmlDoc XmlDoc;
typedef struct XmlNode XmlNode;
typedef struct XmlAttrList XmlAttrList;

/* ------------------------------------------------------------------
 * Context and its operation tables. Each operation takes the context
 * first; slots not named are reserved and NULL. */
struct XmlContextOps {
  void (*ContextDestroy)(XmlCtx *ctx);                                         /* 0 */
  void *reserved1[4];
  XmlDoc *(*DocumentCreate)(XmlCtx *ctx, const char *nsuri, const char *qname,
                            XmlNode *doctype, XmlStatus *st);                  /* 5 */
  void (*DocumentFree)(XmlCtx *ctx, XmlDoc *doc);                              /* 6 */
  void *reserved7[9];
};

struct XmlDomOps {
  void *reserved0[5];
  XmlNode *(*DomDocumentElement)(XmlCtx *ctx, XmlDoc *doc);                    /* 5 */
  void *reserved6;
  XmlNode *(*DomCreateElement)(XmlCtx *ctx, XmlDoc *doc, const XmlText *qname); /* 7 */
  void *reserved8[24];
  const XmlText *(*DomNodeName)(XmlCtx *ctx, XmlNode *node);                   /* 32 */
  void *reserved33;
  int (*DomNodeType)(XmlCtx *ctx, XmlNode *node);                              /* 34: 1 element, 2 attribute, ... */
  const XmlText *(*DomNodeValue)(XmlCtx *ctx, XmlNode *node);                  /* 35 */
  void *reserved36[12];
  XmlNode *(*DomAppendChild)(XmlCtx *ctx, XmlNode *parent, XmlNode *child);    /* 48 */
  void *reserved49[30];
  XmlNode *(*DomAttrListItem)(XmlCtx *ctx, XmlAttrList *list, unsigned index); /* 79 */
  unsigned (*DomAttrListLength)(XmlCtx *ctx, XmlAttrList *list);               /* 80 */
  void *reserved81[17];
  const XmlText *(*DomAttrName)(XmlCtx *ctx, XmlNode *attr);                   /* 98 */
  void *reserved99[7];
  const XmlText *(*DomAttrValue)(XmlCtx *ctx, XmlNode *attr);                  /* 106 */
  void *reserved107[5];
};

/* The public head of a context. */
struct XmlCtx {
  const struct XmlContextOps *ctxops;
  const struct XmlDomOps *domops;
};

/* XmlCreateNew(st, name, errfn, errctx, reserved, properties..., NULL)
 * errfn NULL: messages go to standard error. reserved must be NULL.
 * Properties (texts): "data_encoding" (default UTF-8), "default_input_encoding"
 * (used only for documents that name no encoding and have no byte-order
 * mark), "error_language" (recorded; messages are English). */
DRXXML_API XmlCtx *XmlCreateNew(XmlStatus *st, const char *name,
                                void (*errfn)(void *errctx, const char *msg, XmlStatus code),
                                void *errctx, void *reserved, ...);
DRXXML_API int XmlIsUnicode(XmlCtx *ctx);
/* During an XML-declaration event: the declared encoding; otherwise the
 * data encoding's name. */
DRXXML_API const char *XmlGetEncoding(XmlCtx *ctx);

/* ------------------------------------------------------------------
 * Load, save, print, versions.
 * XmlLoadDom properties: "file" (path) or "uri" (exactly one), "base_uri",
 * "validate" (int: DTD validation when the document has a DOCTYPE),
 * "warn_duplicate_entity" (int: a warning for each entity declared more
 * than once; the first declaration binds), "discard_whitespace" (int),
 * "default_input_encoding" (text).
 * XmlSaveDom properties: "stdio" (FILE *, required), "indent_step" (0..20).
 * Output is UTF-8; an element gets no XML declaration; a line end ends it. */
DRXXML_API XmlDoc *XmlLoadDom(XmlCtx *ctx, XmlStatus *st, ...);
DRXXML_API XmlNode *XmlSaveDom(XmlCtx *ctx, XmlStatus *st, XmlNode *node, ...);
/* Prints a subtree to fp with indent_step blanks per level, starting at
 * level. A document prints its children. */
DRXXML_API XmlStatus LpxPrintStream(FILE *fp, XmlNode *node, unsigned indent_step, unsigned level);
DRXXML_API const char *LpxVersion(void);
DRXXML_API const char *XmlSchemaVersion(void);

/* ------------------------------------------------------------------
 * Event and output-stream tables. */
typedef struct XmlSaxCallbacks {
  int (*startDocument)(void *c);                                                              /* 0 */
  int (*endDocument)(void *c);                                                                /* 1 */
  int (*startElement)(void *c, const XmlText *name, XmlAttrList *attrs);                      /* 2 */
  int (*endElement)(void *c, const XmlText *name);                                            /* 3 */
  int (*characters)(void *c, const XmlText *ch, size_t len);                                  /* 4 */
  int (*whitespace)(void *c, const XmlText *ch, size_t len);                                  /* 5 */
  int (*pi)(void *c, const XmlText *target, const XmlText *data);                             /* 6 */
  int (*notationDecl)(void *c, const XmlText *name, const XmlText *pubid, const XmlText *sysid); /* 7 */
  int (*unparsedEntityDecl)(void *c, const XmlText *name, const XmlText *pubid,
                            const XmlText *sysid, const XmlText *notation);                   /* 8 */
  int (*startElementNS)(void *c, const XmlText *qname, const XmlText *local,
                        const XmlText *nsuri, XmlAttrList *attrs);                            /* 9 */
  int (*comment)(void *c, const XmlText *text);                                               /* 10 */
  int (*elementDecl)(void *c, const XmlText *name, const XmlText *content);                   /* 11 */
  int (*attributeDecl)(void *c, const XmlText *elem, const XmlText *attr, const XmlText *body); /* 12 */
  int (*xmlDecl)(void *c, const XmlText *version, int encodingGiven, int standalone);         /* 13 */
  int (*cdata)(void *c, const XmlText *ch, size_t len);                                       /* 14 */
  void *reserved[3];                                                                          /* 15-17 */
} XmlSaxCallbacks;

typedef struct XmlOutputStreamCallbacks {
  XmlStatus (*open)(XmlCtx *x, const char *path, void *streamctx, void *reserved, size_t *length);
  XmlStatus (*write)(XmlCtx *x, const char *path, void *streamctx, const unsigned char *bytes, size_t count);
  void (*close)(XmlCtx *x, void *streamctx);
  void *reserved;  /* must be NULL */
} XmlOutputStreamCallbacks;

/* ------------------------------------------------------------------
 * XSLT processor. XmlXslCreate works on its own copy of the stylesheet
 * document. One output kind is installed at a time; the last call wins.
 * Parameters are strings, never evaluated as expressions. Flag 1 indents
 * the serialised stream output. */
typedef struct XmlXslProc XmlXslProc;
DRXXML_API XmlXslProc *XmlXslCreate(XmlCtx *ctx, XmlDoc *stylesheet, const char *baseuri, XmlStatus *st);
DRXXML_API XmlStatus XmlXslSetOutputSax(XmlXslProc *p, const XmlSaxCallbacks *cb, void *saxctx);
DRXXML_API XmlStatus XmlXslSetOutputStream(XmlXslProc *p, const XmlOutputStreamCallbacks *cb);
DRXXML_API XmlStatus XmlXslSetOutputDom(XmlXslProc *p, XmlDoc *result);
DRXXML_API XmlStatus XmlXslResetAllParams(XmlXslProc *p);
DRXXML_API XmlStatus XmlXslSetTextParam(XmlXslProc *p, const char *name, const char *value);
DRXXML_API const char *XmlXslGetTextParam(XmlXslProc *p, const char *name);
DRXXML_API XmlStatus XmlXslSetFlags(XmlXslProc *p, unsigned flags);
DRXXML_API XmlStatus XmlXslProcess(XmlXslProc *p, XmlDoc *instance, int normalize);
DRXXML_API XmlNode *XmlXslGetOutput(XmlXslProc *p);
DRXXML_API XmlStatus XmlXslDestroy(XmlXslProc *p);

/* ------------------------------------------------------------------
 * XPath. Result types: */
#define XMLXPATH_NODESET  1
#define XMLXPATH_BOOLEAN  2
#define XMLXPATH_NUMBER   3
#define XMLXPATH_STRING   4
#define XMLXPATH_FRAGMENT 5
/* Results are copies: they stay readable after their document is freed
 * (nodes must then not be used), until the XPath context is destroyed. */
typedef struct XmlXPathCtx XmlXPathCtx;
typedef struct XmlXPathExpr XmlXPathExpr;
typedef struct XmlXPathObj XmlXPathObj;
DRXXML_API XmlXPathCtx *XmlXPathCreateCtx(XmlCtx *ctx, const char **nsmap, XmlNode *node, unsigned pos, unsigned size);
DRXXML_API XmlStatus XmlXPathSetPrecisionCheck(XmlXPathCtx *x, int on);
DRXXML_API XmlXPathExpr *XmlXPathParse(XmlXPathCtx *x, const XmlText *expr, XmlStatus *st);
DRXXML_API XmlXPathObj *XmlXPathEval(XmlXPathCtx *x, XmlXPathExpr *e, XmlStatus *st);
DRXXML_API int XmlXPathGetObjectType(XmlXPathObj *o);
DRXXML_API unsigned XmlXPathGetObjectNSetNum(XmlXPathObj *o);
DRXXML_API XmlNode *XmlXPathGetObjectNSetNode(XmlXPathObj *o, unsigned i);
DRXXML_API int XmlXPathGetObjectBoolean(XmlXPathObj *o);
DRXXML_API double XmlXPathGetObjectNumber(XmlXPathObj *o);
DRXXML_API const XmlText *XmlXPathGetObjectString(XmlXPathObj *o);
DRXXML_API XmlNode *XmlXPathGetObjectFragment(XmlXPathObj *o);
DRXXML_API void XmlXPathDestroyCtx(XmlXPathCtx *x);

/* ------------------------------------------------------------------
 * XML Schema. XmlSchemaCreate property "no_conversion" (int);
 * XmlSchemaLoad property "force_assessment" (int); a NULL uri loads
 * nothing and succeeds. Validation options (int): "ignore_id_constraint",
 * "ignore_sch_location", "ignore_par_val_rest" (accepted; libxml2 makes no
 * such check). Validation uses the schema loaded last; with none loaded,
 * the instance's location hints unless they are ignored (then
 * XMLERR_SCHEMA_NONE). */
typedef struct XmlSchemaCtx XmlSchemaCtx;
DRXXML_API XmlSchemaCtx *XmlSchemaCreate(XmlCtx *ctx, XmlStatus *st, ...);
DRXXML_API XmlStatus XmlSchemaLoad(XmlSchemaCtx *s, const char *uri, ...);
DRXXML_API XmlStatus XmlSchemaUnload(XmlSchemaCtx *s, const char *uri);
DRXXML_API unsigned XmlSchemaLoadedList(XmlSchemaCtx *s, const char **list, unsigned max);
DRXXML_API XmlStatus XmlSchemaSetErrorHandler(XmlSchemaCtx *s, void (*fn)(void *c, const XmlText *msg, XmlStatus code), void *c);
DRXXML_API XmlStatus XmlSchemaErrorWhere(XmlSchemaCtx *s, unsigned *line, const char **uri);
DRXXML_API XmlStatus XmlSchemaSetValidateOptions(XmlSchemaCtx *s, ...);
DRXXML_API XmlStatus XmlSchemaValidate(XmlSchemaCtx *s, XmlCtx *ctx, XmlNode *element);
DRXXML_API XmlStatus XmlSchemaClean(XmlSchemaCtx *s);
DRXXML_API const char *XmlSchemaTargetNamespace(XmlSchemaCtx *s, const char *uri);
DRXXML_API XmlStatus XmlSchemaDestroy(XmlSchemaCtx *s);

/* ------------------------------------------------------------------
 * XSLT virtual machine and its compiler.
 *
 * Byte code (all integers little-endian):
 *   0  "DRXSTVM\0"      8  u16 version (2 XPath, 3 stylesheet)
 *   10 u16 kind (1 stylesheet, 2 XPath)         12 u32 total length (header included)
 *   16 u32 compile flags                        20 u32 CRC-32 of bytes [24, total)
 *   24 u32 string-table offset                  28 u32 string count
 *   32 u32 body offset
 *   36 u32 step-format id (the XPath engine version the steps belong to)
 * String table: per string a u32 length, the bytes and a NUL.
 * XPath body: u32 source index, u32 namespace count + (prefix, uri) index
 *   pairs, i32 last step, u32 step count, then 36-byte steps: u8 op,
 *   u8 value kind (0 none, 1 name, 2 number, 3 string, 4 boolean), u16 0,
 *   i32 ch1, ch2, value, value2, value3, u64 value payload, u32 second name.
 *   Steps run without parsing the expression again.
 * Stylesheet body: u32 module count, then per module u32 URI index, u32
 *   node count and its parsed tree in document order (the main module
 *   first, then every included and imported module): per node u8 type
 *   (element, text, PI, comment), u32 line, then for an element u32 name
 *   and prefix indices, u32 count + (prefix, uri) namespace declarations,
 *   u32 count + (name, prefix, value) attributes, u32 child count; for a
 *   PI u32 target and data; else u32 content. Then u32 program count and
 *   per program the XPath libxslt compiled for the stylesheet: u32 text
 *   index, u32 compile flags, i32 last step, u32 step count and compact
 *   steps (u8 op | kind << 5; varints: the children's distance back, 0
 *   for none; the three values zigzagged; then a number's 8 bytes, a
 *   boolean's byte, or string indices + 1). A load parses neither XML nor
 *   XPath, and the image runs with its source files gone.
 * A stylesheet compiled from a relative name (or with a relative base URI)
 * keeps, as its modules' URIs, the place that name has in the working
 * directory of the compile: what it reads relative to itself is found
 * there from any working directory the byte code runs in.
 * The loader checks the header, the checksum and every structure before
 * anything runs: XMLERR_BYTECODE, or XMLERR_BYTECODE_KIND for the wrong
 * kind. Compile flags: 1 debug (keep line numbers), 2 strip white space.
 * A compile hands out only byte code the loader takes: a stylesheet of
 * more than 4096 modules fails its compile with XMLERR_XSL_COMPILE. */
typedef struct XmlStylevmComp XmlStylevmComp;
typedef struct XmlStylevm XmlStylevm;
typedef struct XmlStylevmObj XmlStylevmObj;
DRXXML_API XmlStylevmComp *XmlStylevmCreateComp(XmlCtx *ctx);
DRXXML_API void XmlStylevmDestroyComp(XmlStylevmComp *c);
DRXXML_API const unsigned char *XmlStylevmCompileXPath(XmlStylevmComp *c, const XmlText *expr, const char **nsmap, XmlStatus *st);
DRXXML_API const unsigned char *XmlStylevmCompileFile(XmlStylevmComp *c, const char *path, const char *baseuri, unsigned flags, XmlStatus *st);
DRXXML_API const unsigned char *XmlStylevmCompileURI(XmlStylevmComp *c, const char *uri, unsigned flags, XmlStatus *st);
DRXXML_API const unsigned char *XmlStylevmCompileDom(XmlStylevmComp *c, XmlDoc *stylesheet, unsigned flags, XmlStatus *st);
DRXXML_API const unsigned char *XmlStylevmCompileBuffer(XmlStylevmComp *c, const unsigned char *buf, uint32_t len,
                                                        const char *baseuri, unsigned flags, XmlStatus *st);
DRXXML_API uint32_t XmlStylevmGetBytecodeLength(const unsigned char *bc, XmlStatus *st);
/* Properties (int): "VMStack", "NodeStack", "StringStack" (1..65536),
 * "xmldefault" (1: serialise as XML when no output method is named). */
DRXXML_API XmlStylevm *XmlStylevmCreate(XmlCtx *ctx, ...);
DRXXML_API void XmlStylevmDestroy(XmlStylevm *vm);
DRXXML_API XmlStatus XmlStylevmSetBaseURI(XmlStylevm *vm, const char *uri);
DRXXML_API XmlStatus XmlStylevmSetOutputEncoding(XmlStylevm *vm, const char *enc);
DRXXML_API XmlStatus XmlStylevmSetBytecodeBuffer(XmlStylevm *vm, const unsigned char *bc, uint32_t len);
DRXXML_API XmlStatus XmlStylevmSetBytecodeFile(XmlStylevm *vm, const char *path);
DRXXML_API XmlStatus XmlStylevmSetOutputDom(XmlStylevm *vm, XmlDoc *doc);
DRXXML_API XmlStatus XmlStylevmSetOutputSax(XmlStylevm *vm, const XmlSaxCallbacks *cb, void *saxctx);
DRXXML_API XmlStatus XmlStylevmSetOutputStream(XmlStylevm *vm, const XmlOutputStreamCallbacks *cb);
DRXXML_API XmlStatus XmlStylevmSetDebugFlags(XmlStylevm *vm, unsigned flags);
DRXXML_API XmlStatus XmlStylevmTransformFile(XmlStylevm *vm, const char *path, const char *baseuri);
DRXXML_API XmlStatus XmlStylevmTransformDom(XmlStylevm *vm, XmlDoc *doc);
DRXXML_API XmlStatus XmlStylevmTransformURI(XmlStylevm *vm, const char *uri);
DRXXML_API XmlStatus XmlStylevmTransformBuffer(XmlStylevm *vm, const unsigned char *buf, uint32_t len, const char *baseuri);
DRXXML_API XmlNode *XmlStylevmGetOutputDom(XmlStylevm *vm);
/* Evaluates XPath byte code at node. bc is either code a compiler of this
 * process produced, or code already set on the machine (SetBytecodeFile
 * or SetBytecodeBuffer, which checked it); the machine never reads a
 * buffer of unknown length. NULL for damaged or stylesheet byte code, a
 * NULL node or a failed evaluation. XmlStylevmGetBytecodeLength reads only
 * the header (16 bytes) of code that no compiler of this process made. */
DRXXML_API XmlStylevmObj *XmlStylevmEvaluateXPath(XmlStylevm *vm, const unsigned char *bc, unsigned pos, unsigned size, XmlNode *node);
DRXXML_API int XmlStylevmGetObjectType(XmlStylevmObj *o);
DRXXML_API unsigned XmlStylevmGetObjectNSetNum(XmlStylevmObj *o);
DRXXML_API XmlNode **XmlStylevmGetObjectNSetArray(XmlStylevm *vm, XmlStylevmObj *o);
DRXXML_API int XmlStylevmGetObjectBoolean(XmlStylevmObj *o);
DRXXML_API double XmlStylevmGetObjectNumber(XmlStylevmObj *o);
DRXXML_API const XmlText *XmlStylevmGetObjectString(XmlStylevmObj *o);

/* The Windows code page of an 8-bit data encoding, as the library reads
 * the encoding's name (its aliases, any case): the page in which texts
 * passed in are written. 0 for UTF-8 and UTF-16 (texts passed in are
 * UTF-8 then) and for names the library does not serve. */
DRXXML_API unsigned XmlEncodingCodePage(const char *name);

/* The local file a URI names as the library reads it (the rule above),
 * as wide characters in buf: its length, 0 when the URI names no local
 * file or buf cannot hold it with its ending 0. */
DRXXML_API size_t XmlUriFileName(const char *uri, wchar_t *buf, size_t count);

#ifdef __cplusplus
}
#endif

#endif
