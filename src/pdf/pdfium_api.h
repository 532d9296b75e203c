#pragma once

// Our own declarations of the PDFium functions we call, from PDFium's public API
// (fpdfview.h, fpdf_text.h, fpdf_edit.h, fpdf_transformpage.h, fpdf_formfill.h). The library
// ships without headers and is loaded at run time (pdfium_library.h), so the functions are
// reached through the pointer table below and never linked by name.

#include <cstddef>

#include <cstddef>

namespace velkano {

// Opaque PDFium handles.
struct fpdf_document_t__;
struct fpdf_page_t__;
struct fpdf_textpage_t__;
struct fpdf_bitmap_t__;
struct fpdf_schhandle_t__;
struct fpdf_pageobject_t__;
struct fpdf_font_t__;
struct fpdf_pageobjectmark_t__;
using FPDF_DOCUMENT = fpdf_document_t__*;
using FPDF_PAGE = fpdf_page_t__*;
using FPDF_TEXTPAGE = fpdf_textpage_t__*;
using FPDF_BITMAP = fpdf_bitmap_t__*;
using FPDF_SCHHANDLE = fpdf_schhandle_t__*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t__*;  // owned by its page, never closed by us
using FPDF_FONT = fpdf_font_t__*;              // owned by its page object
// A marked-content sequence an object is drawn in, owned by the object.
using FPDF_PAGEOBJECTMARK = fpdf_pageobjectmark_t__*;

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_WCHAR = unsigned short;  // one UTF-16 code unit
using FPDF_STRING = const char*;
using FPDF_BYTESTRING = const char*;
using FPDF_WIDESTRING = const FPDF_WCHAR*;  // UTF-16, zero-terminated

// A transformation (a, b, c, d, e, f) as in a PDF cm operator, and a rectangle, for
// FPDF_RenderPageBitmapWithMatrix (fpdfview.h).
struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_RECTF {
  float left, top, right, bottom;
};

// The form-fill environment (fpdf_formfill.h): a handle made for one document, and the table
// of the embedder's callbacks it is made with. We fill version 1 (the stable interface of a
// library built without XFA: PDFium reads no member after m_pJsPlatform), leave the optional
// callbacks null and answer the required ones with nothing to do: the canvas only draws, it
// never lets a form be filled in. The table must outlive the handle.
using FPDF_FORMHANDLE = void*;

struct FPDF_SYSTEMTIME {
  unsigned short wYear;
  unsigned short wMonth;
  unsigned short wDayOfWeek;
  unsigned short wDay;
  unsigned short wHour;
  unsigned short wMinute;
  unsigned short wSecond;
  unsigned short wMilliseconds;
};

using FPDF_TimerCallback = void (*)(int idEvent);
struct IPDF_JsPlatform;  // never given: null keeps JavaScript from running

// clang-format off
struct FPDF_FORMFILLINFO {
  int version;  // 1
  // Version 1.
  void (*Release)(FPDF_FORMFILLINFO* pThis);
  void (*FFI_Invalidate)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top,
                         double right, double bottom);
  void (*FFI_OutputSelectedRect)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left,
                                 double top, double right, double bottom);
  void (*FFI_SetCursor)(FPDF_FORMFILLINFO* pThis, int nCursorType);
  int (*FFI_SetTimer)(FPDF_FORMFILLINFO* pThis, int uElapse, FPDF_TimerCallback lpTimerFunc);
  void (*FFI_KillTimer)(FPDF_FORMFILLINFO* pThis, int nTimerID);
  FPDF_SYSTEMTIME (*FFI_GetLocalTime)(FPDF_FORMFILLINFO* pThis);
  void (*FFI_OnChange)(FPDF_FORMFILLINFO* pThis);
  FPDF_PAGE (*FFI_GetPage)(FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int nPageIndex);
  FPDF_PAGE (*FFI_GetCurrentPage)(FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
  int (*FFI_GetRotation)(FPDF_FORMFILLINFO* pThis, FPDF_PAGE page);
  void (*FFI_ExecuteNamedAction)(FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING namedAction);
  void (*FFI_SetTextFieldFocus)(FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING value,
                                FPDF_DWORD valueLen, FPDF_BOOL is_focus);
  void (*FFI_DoURIAction)(FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING bsURI);
  void (*FFI_DoGoToAction)(FPDF_FORMFILLINFO* pThis, int nPageIndex, int zoomMode,
                           float* fPosArray, int sizeofArray);
  IPDF_JsPlatform* m_pJsPlatform;
};
// clang-format on

// The layout PDFium reads (C's: an int, then pointers on their alignment).
static_assert(sizeof(FPDF_SYSTEMTIME) == 8 * sizeof(unsigned short));
static_assert(offsetof(FPDF_FORMFILLINFO, Release) == sizeof(void*));
static_assert(offsetof(FPDF_FORMFILLINFO, FFI_DoGoToAction) == 15 * sizeof(void*));
static_assert(offsetof(FPDF_FORMFILLINFO, m_pJsPlatform) == 16 * sizeof(void*));
static_assert(sizeof(FPDF_FORMFILLINFO) == 17 * sizeof(void*));

// Flags for FPDFText_FindStart; 0 matches case-insensitively.
inline constexpr unsigned long FPDF_MATCHCASE = 0x01;
inline constexpr unsigned long FPDF_MATCHWHOLEWORD = 0x02;

// Bitmap formats for FPDFBitmap_CreateEx.
inline constexpr int FPDFBitmap_Gray = 1;
inline constexpr int FPDFBitmap_BGR = 2;
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr int FPDFBitmap_BGRA = 4;

// Flags for FPDF_RenderPageBitmap.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_LCD_TEXT = 0x02;
inline constexpr int FPDF_GRAYSCALE = 0x08;
inline constexpr int FPDF_PRINTING = 0x800;

// Page object types (FPDFPageObj_GetType) and text render modes (FPDFTextObj_*Mode, the
// values of a content stream's Tr operator; -1 is unknown).
inline constexpr int FPDF_PAGEOBJ_TEXT = 1;
inline constexpr int FPDF_PAGEOBJ_IMAGE = 3;
inline constexpr int FPDF_PAGEOBJ_FORM = 5;
inline constexpr int FPDF_TEXTRENDERMODE_STROKE = 1;
inline constexpr int FPDF_TEXTRENDERMODE_FILL_STROKE = 2;
inline constexpr int FPDF_TEXTRENDERMODE_INVISIBLE = 3;
inline constexpr int FPDF_TEXTRENDERMODE_FILL_CLIP = 4;
inline constexpr int FPDF_TEXTRENDERMODE_FILL_STROKE_CLIP = 6;
inline constexpr int FPDF_TEXTRENDERMODE_CLIP = 7;

// Values of FPDF_GetLastError.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// The PDFium entry points we use, one pointer per function, named as in PDFium.
// clang-format off
struct PDFiumAPI {
  // Library and documents.
  void (*FPDF_InitLibrary)();
  FPDF_DOCUMENT (*FPDF_LoadDocument)(FPDF_STRING filePath, FPDF_BYTESTRING password);
  // The buffer must stay unchanged until the document is closed.
  FPDF_DOCUMENT (*FPDF_LoadMemDocument64)(const void* data, std::size_t size,
                                          FPDF_BYTESTRING password);
  void (*FPDF_CloseDocument)(FPDF_DOCUMENT document);
  unsigned long (*FPDF_GetLastError)();
  int (*FPDF_GetPageCount)(FPDF_DOCUMENT document);
  int (*FPDF_GetSecurityHandlerRevision)(FPDF_DOCUMENT document);
  unsigned long (*FPDF_GetDocPermissions)(FPDF_DOCUMENT document);

  // Pages.
  FPDF_PAGE (*FPDF_LoadPage)(FPDF_DOCUMENT document, int pageIndex);
  void (*FPDF_ClosePage)(FPDF_PAGE page);
  float (*FPDF_GetPageWidthF)(FPDF_PAGE page);
  float (*FPDF_GetPageHeightF)(FPDF_PAGE page);

  // Text pages.
  FPDF_TEXTPAGE (*FPDFText_LoadPage)(FPDF_PAGE page);
  void (*FPDFText_ClosePage)(FPDF_TEXTPAGE textPage);
  int (*FPDFText_CountChars)(FPDF_TEXTPAGE textPage);
  // Writes `count` characters from `startIndex` plus a terminating zero; answers the
  // number of code units written including the zero.
  int (*FPDFText_GetText)(FPDF_TEXTPAGE textPage, int startIndex, int count, FPDF_WCHAR* result);
  unsigned int (*FPDFText_GetUnicode)(FPDF_TEXTPAGE textPage, int index);
  // Note the order: left, RIGHT, BOTTOM, top.
  FPDF_BOOL (*FPDFText_GetCharBox)(FPDF_TEXTPAGE textPage, int index,
                                   double* left, double* right, double* bottom, double* top);
  FPDF_BOOL (*FPDFText_GetCharOrigin)(FPDF_TEXTPAGE textPage, int index, double* x, double* y);
  double (*FPDFText_GetFontSize)(FPDF_TEXTPAGE textPage, int index);
  int (*FPDFText_CountRects)(FPDF_TEXTPAGE textPage, int startIndex, int count);
  // Note the order: left, TOP, RIGHT, bottom.
  FPDF_BOOL (*FPDFText_GetRect)(FPDF_TEXTPAGE textPage, int rectIndex,
                                double* left, double* top, double* right, double* bottom);
  // Search in one text page (fpdf_text.h). The search term must outlive the handle.
  FPDF_SCHHANDLE (*FPDFText_FindStart)(FPDF_TEXTPAGE textPage, FPDF_WIDESTRING findWhat,
                                       unsigned long flags, int startIndex);
  FPDF_BOOL (*FPDFText_FindNext)(FPDF_SCHHANDLE handle);
  int (*FPDFText_GetSchResultIndex)(FPDF_SCHHANDLE handle);
  int (*FPDFText_GetSchCount)(FPDF_SCHHANDLE handle);
  void (*FPDFText_FindClose)(FPDF_SCHHANDLE handle);

  // Page edits in memory (fpdf_edit.h, fpdf_transformpage.h); rotate counts quarter turns.
  void (*FPDFPage_SetRotation)(FPDF_PAGE page, int rotate);
  void (*FPDFPage_SetCropBox)(FPDF_PAGE page, float left, float bottom, float right, float top);
  // The page's own /CropBox or (inherited) /MediaBox as written; false when it has none.
  FPDF_BOOL (*FPDFPage_GetCropBox)(FPDF_PAGE page,
                                   float* left,
                                   float* bottom,
                                   float* right,
                                   float* top);
  FPDF_BOOL (*FPDFPage_GetMediaBox)(FPDF_PAGE page,
                                    float* left,
                                    float* bottom,
                                    float* right,
                                    float* top);

  // Bitmaps and rendering.
  FPDF_BITMAP (*FPDFBitmap_CreateEx)(int width, int height, int format, void* firstScan,
                                     int stride);
  void* (*FPDFBitmap_GetBuffer)(FPDF_BITMAP bitmap);
  int (*FPDFBitmap_GetStride)(FPDF_BITMAP bitmap);
  FPDF_BOOL (*FPDFBitmap_FillRect)(FPDF_BITMAP bitmap, int left, int top, int width,
                                   int height, FPDF_DWORD color);
  void (*FPDFBitmap_Destroy)(FPDF_BITMAP bitmap);
  void (*FPDF_RenderPageBitmap)(FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY,
                                int sizeX, int sizeY, int rotate, int flags);
  void (*FPDF_RenderPageBitmapWithMatrix)(FPDF_BITMAP bitmap, FPDF_PAGE page,
                                          const FS_MATRIX* matrix, const FS_RECTF* clipping,
                                          int flags);
  // Page space to a device rectangle as PDFium lays the page out (its rotation, crop box).
  FPDF_BOOL (*FPDF_PageToDevice)(FPDF_PAGE page, int startX, int startY, int sizeX, int sizeY,
                                 int rotate, double pageX, double pageY, int* deviceX,
                                 int* deviceY);
  int (*FPDFText_GetCharIndexAtPos)(FPDF_TEXTPAGE textPage, double x, double y,
                                    double xTolerance, double yTolerance);

  // The objects of a parsed page and of its forms (fpdf_edit.h); edits stay in memory.
  int (*FPDFPage_CountObjects)(FPDF_PAGE page);
  FPDF_PAGEOBJECT (*FPDFPage_GetObject)(FPDF_PAGE page, int index);
  int (*FPDFPageObj_GetType)(FPDF_PAGEOBJECT object);
  int (*FPDFFormObj_CountObjects)(FPDF_PAGEOBJECT form);
  FPDF_PAGEOBJECT (*FPDFFormObj_GetObject)(FPDF_PAGEOBJECT form, unsigned long index);
  int (*FPDFTextObj_GetTextRenderMode)(FPDF_PAGEOBJECT text);
  FPDF_BOOL (*FPDFTextObj_SetTextRenderMode)(FPDF_PAGEOBJECT text, int mode);
  // The marked-content sequences an object is drawn in (fpdf_edit.h), outermost first, and a
  // string entry of one's properties (inline or named in /Properties) as UTF-16LE with its
  // terminator; `bufferBytes` and `*length` count bytes. False when there is no such string.
  int (*FPDFPageObj_CountMarks)(FPDF_PAGEOBJECT object);
  FPDF_PAGEOBJECTMARK (*FPDFPageObj_GetMark)(FPDF_PAGEOBJECT object, unsigned long index);
  FPDF_BOOL (*FPDFPageObjMark_GetParamStringValue)(FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key,
                                                   FPDF_WCHAR* buffer, unsigned long bufferBytes,
                                                   unsigned long* length);

  // A character's glyph (fpdf_text.h, fpdf_edit.h). The matrix takes the text object's own
  // space (where the font's metrics, scaled by the font size, lie) to page space; its e and f
  // are the object's position, and the character's origin maps to FPDFText_GetCharOrigin.
  FPDF_BOOL (*FPDFText_GetMatrix)(FPDF_TEXTPAGE textPage, int index, FS_MATRIX* matrix);
  // The text object drawing a character; null for characters PDFium made up (spaces, breaks).
  FPDF_PAGEOBJECT (*FPDFText_GetTextObject)(FPDF_TEXTPAGE textPage, int index);
  FPDF_FONT (*FPDFTextObj_GetFont)(FPDF_PAGEOBJECT text);
  // The object's font size (the Tf operand); false without a font.
  FPDF_BOOL (*FPDFTextObj_GetFontSize)(FPDF_PAGEOBJECT text, float* size);
  // The font's ascent and descent (its descriptor's /Ascent and /Descent, or PDFium's metrics
  // of the font) times fontSize / 1000: in text object space for that size, descent negative
  // below the baseline.
  FPDF_BOOL (*FPDFFont_GetAscent)(FPDF_FONT font, float fontSize, float* ascent);
  FPDF_BOOL (*FPDFFont_GetDescent)(FPDF_FONT font, float fontSize, float* descent);
  // The advance of the glyph the font maps `glyph` (a Unicode scalar) to, times
  // fontSize / 1000.
  FPDF_BOOL (*FPDFFont_GetGlyphWidth)(FPDF_FONT font, unsigned int glyph, float fontSize,
                                      float* width);

  // Form fields and widget annotations as viewers draw them (fpdf_formfill.h): the
  // environment of one document, the page's joining and leaving, and the drawing of its
  // widgets over a page already rendered (with FPDF_ANNOT, which leaves widgets out).
  FPDF_FORMHANDLE (*FPDFDOC_InitFormFillEnvironment)(FPDF_DOCUMENT document,
                                                     FPDF_FORMFILLINFO* formInfo);
  void (*FPDFDOC_ExitFormFillEnvironment)(FPDF_FORMHANDLE handle);
  void (*FORM_OnAfterLoadPage)(FPDF_PAGE page, FPDF_FORMHANDLE handle);
  void (*FORM_OnBeforeClosePage)(FPDF_PAGE page, FPDF_FORMHANDLE handle);
  // The page laid into the device rectangle (start, size) at a quarter turn, as
  // FPDF_RenderPageBitmap lays it; drawn only inside the bitmap.
  void (*FPDF_FFLDraw)(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int startX,
                       int startY, int sizeX, int sizeY, int rotate, int flags);
};

// Every member of PDFiumAPI, for resolving the table by name.
#define VELKANO_PDFIUM_FUNCTIONS(X)  \
  X(FPDF_InitLibrary)                \
  X(FPDF_LoadDocument)               \
  X(FPDF_LoadMemDocument64)          \
  X(FPDF_CloseDocument)              \
  X(FPDF_GetLastError)               \
  X(FPDF_GetPageCount)               \
  X(FPDF_GetSecurityHandlerRevision) \
  X(FPDF_GetDocPermissions)          \
  X(FPDF_LoadPage)                   \
  X(FPDF_ClosePage)                  \
  X(FPDF_GetPageWidthF)              \
  X(FPDF_GetPageHeightF)             \
  X(FPDFText_LoadPage)               \
  X(FPDFText_ClosePage)              \
  X(FPDFText_CountChars)             \
  X(FPDFText_GetText)                \
  X(FPDFText_GetUnicode)             \
  X(FPDFText_GetCharBox)             \
  X(FPDFText_GetCharOrigin)          \
  X(FPDFText_GetFontSize)            \
  X(FPDFText_CountRects)             \
  X(FPDFText_GetRect)                \
  X(FPDFText_FindStart)              \
  X(FPDFText_FindNext)               \
  X(FPDFText_GetSchResultIndex)      \
  X(FPDFText_GetSchCount)            \
  X(FPDFText_FindClose)              \
  X(FPDFPage_SetRotation)            \
  X(FPDFPage_SetCropBox)             \
  X(FPDFPage_GetCropBox)             \
  X(FPDFPage_GetMediaBox)            \
  X(FPDFBitmap_CreateEx)             \
  X(FPDFBitmap_GetBuffer)            \
  X(FPDFBitmap_GetStride)            \
  X(FPDFBitmap_FillRect)             \
  X(FPDFBitmap_Destroy)              \
  X(FPDF_RenderPageBitmap)           \
  X(FPDF_RenderPageBitmapWithMatrix) \
  X(FPDF_PageToDevice)               \
  X(FPDFText_GetCharIndexAtPos)      \
  X(FPDFPage_CountObjects)           \
  X(FPDFPage_GetObject)              \
  X(FPDFPageObj_GetType)             \
  X(FPDFFormObj_CountObjects)        \
  X(FPDFFormObj_GetObject)           \
  X(FPDFTextObj_GetTextRenderMode)   \
  X(FPDFTextObj_SetTextRenderMode)   \
  X(FPDFPageObj_CountMarks)          \
  X(FPDFPageObj_GetMark)             \
  X(FPDFPageObjMark_GetParamStringValue) \
  X(FPDFText_GetMatrix)              \
  X(FPDFText_GetTextObject)          \
  X(FPDFTextObj_GetFont)             \
  X(FPDFTextObj_GetFontSize)         \
  X(FPDFFont_GetAscent)              \
  X(FPDFFont_GetDescent)             \
  X(FPDFFont_GetGlyphWidth)          \
  X(FPDFDOC_InitFormFillEnvironment) \
  X(FPDFDOC_ExitFormFillEnvironment) \
  X(FORM_OnAfterLoadPage)            \
  X(FORM_OnBeforeClosePage)          \
  X(FPDF_FFLDraw)
// clang-format on

}  // namespace velkano
