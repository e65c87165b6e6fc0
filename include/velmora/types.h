/* Result codes, images and rectangles: what all of the library's interfaces share. */
#ifndef VELMORA_TYPES_H_
#define VELMORA_TYPES_H_

#include <stdint.h>

/* VELMORA_API exports a name as its language spells it, VELMORA_C_API under its plain name. */
#define VELMORA_API __attribute__((visibility("default")))
#ifdef __cplusplus
#define VELMORA_C_API extern "C" VELMORA_API
#else
#define VELMORA_C_API VELMORA_API
#endif

/* What the functions return, as int32_t. */
enum {
  VELMORA_OK = 0,
  VELMORA_SYSTEM_ERROR = 1,     /* a POSIX call failed; only the event functions return it */
  VELMORA_INVALID_ARGUMENT = 2, /* a null pointer, a bad handle, or images that do not match */
  VELMORA_UNSUPPORTED = 3,      /* a format, size, aspect or zoom ratio that is not served */
  VELMORA_OUT_OF_MEMORY = 4,    /* the host's buffer or the system heap ran out */
  VELMORA_EVENT_FAILED = 5,     /* a stage could not create the event that guides its workers */
  VELMORA_CANCELLED = 6         /* the progress callback asked to stop */
};

/* Pixel formats of an image of w x h pixels. Chroma order is never interpreted: whichever of U and
 * V comes first in the input comes first in the output. */
enum {
  VELMORA_FORMAT_YUYV = 0x501, /* packed 4:2:2: h rows of 2w bytes, luma at the even ones */
  VELMORA_FORMAT_UYVY = 0x503, /* the same with luma at the odd bytes */
  VELMORA_FORMAT_I420 = 0x601, /* luma, and two chroma planes of h/2 rows of w/2 bytes */
  VELMORA_FORMAT_I422 = 0x603, /* the same with h rows of chroma */
  VELMORA_FORMAT_GREY = 0x701, /* one plane */
  VELMORA_FORMAT_NV12 = 0x801, /* luma, and h/2 rows of w bytes of interleaved chroma */
  VELMORA_FORMAT_NV21 = 0x802, /* the same with the other chroma order */
  VELMORA_FORMAT_NV16 = 0x803, /* luma, and h rows of w bytes of interleaved chroma */
  VELMORA_FORMAT_NV61 = 0x804  /* the same with the other chroma order */
};

/* Describes an image; it does not own the pixels. Planes need no alignment, and the bytes between
 * the end of a row and the start of the next stay the host's. */
typedef struct __tag_NOPX_OFFSCREEN {
  uint32_t format;   /* a VELMORA_FORMAT_ code */
  int32_t width;     /* in luma pixels */
  int32_t height;    /* in luma rows */
  uint8_t* plane[4]; /* null where the format has no such plane */
  int32_t pitch[4];  /* bytes from one row to the next */
} __tag_NOPX_OFFSCREEN;

/* A rectangle of pixels; right and bottom are exclusive. */
typedef struct __tag_rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} __tag_rect;

/* Asked again and again during a call, always as callback(0, 0, user_data), whether to go on: any
 * answer but 0 cancels the call. It runs on the library's worker threads too, several at a time. */
typedef int32_t (*VelmoraProgressCallback)(int32_t, int32_t, void* user_data);

typedef struct _tag_PROCESSCB {
  VelmoraProgressCallback callback; /* may be null */
  void* user_data;
} _tag_PROCESSCB;

#endif /* VELMORA_TYPES_H_ */
