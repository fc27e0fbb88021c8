"""The few ONNX Runtime C calls needed to run the recogniser from Python, through ctypes on the
same library the program loads (Debian has no Python package of the runtime).
"""

import ctypes as C

import numpy as np

API_VERSION = 23
# Slots of the runtime's function table.
CREATE_ENV, CREATE_SESSION, RUN, CREATE_SESSION_OPTIONS = 3, 7, 9, 10
SET_INTRA_OP_THREADS = 24
CREATE_TENSOR_WITH_DATA, GET_TENSOR_MUTABLE_DATA = 49, 51
GET_DIMENSIONS_COUNT, GET_DIMENSIONS, GET_TENSOR_TYPE_AND_SHAPE = 61, 62, 65
CREATE_CPU_MEMORY_INFO = 69
GET_ERROR_MESSAGE, RELEASE_STATUS, RELEASE_SESSION, RELEASE_VALUE = 2, 93, 95, 96
RELEASE_TENSOR_INFO, RELEASE_SESSION_OPTIONS = 99, 100
LOGGING_WARNING, ARENA_ALLOCATOR, MEM_TYPE_DEFAULT, ELEMENT_FLOAT = 2, 1, 0, 1

P = C.c_void_p


class Runtime:
    def __init__(self, library_path):
        lib = C.CDLL(library_path)
        lib.OrtGetApiBase.restype = C.POINTER(P)
        base = lib.OrtGetApiBase()
        get_api = C.CFUNCTYPE(P, C.c_uint32)(base[0])
        api = get_api(API_VERSION)
        if not api:
            raise RuntimeError(f"{library_path} does not serve API version {API_VERSION}")
        self.table = C.cast(api, C.POINTER(P))
        self.env = P()
        self._call(CREATE_ENV, [C.c_int, C.c_char_p, C.POINTER(P)],
                   LOGGING_WARNING, b"default", C.byref(self.env))
        self.memory = P()
        self._call(CREATE_CPU_MEMORY_INFO, [C.c_int, C.c_int, C.POINTER(P)],
                   ARENA_ALLOCATOR, MEM_TYPE_DEFAULT, C.byref(self.memory))

    def _fn(self, slot, restype, argtypes):
        return C.CFUNCTYPE(restype, *argtypes)(self.table[slot])

    def _call(self, slot, argtypes, *args):
        status = self._fn(slot, P, argtypes)(*args)
        if status:
            message = self._fn(GET_ERROR_MESSAGE, C.c_char_p, [P])(status).decode()
            self._fn(RELEASE_STATUS, None, [P])(status)
            raise RuntimeError(message)

    def session(self, model_path, threads=1):
        options = P()
        self._call(CREATE_SESSION_OPTIONS, [C.POINTER(P)], C.byref(options))
        self._call(SET_INTRA_OP_THREADS, [P, C.c_int], options, threads)
        session = P()
        try:
            self._call(CREATE_SESSION, [P, C.c_char_p, P, C.POINTER(P)],
                       self.env, model_path.encode(), options, C.byref(session))
        finally:
            self._fn(RELEASE_SESSION_OPTIONS, None, [P])(options)
        return session

    def release(self, session):
        self._fn(RELEASE_SESSION, None, [P])(session)

    def run(self, session, input_name, output_name, x):
        """The named f32 output for the f32 array x."""
        x = np.ascontiguousarray(x, dtype=np.float32)
        shape = (C.c_int64 * x.ndim)(*x.shape)
        value = P()
        self._call(CREATE_TENSOR_WITH_DATA,
                   [P, P, C.c_size_t, C.POINTER(C.c_int64), C.c_size_t, C.c_int, C.POINTER(P)],
                   self.memory, x.ctypes.data, x.nbytes, shape, x.ndim, ELEMENT_FLOAT,
                   C.byref(value))
        out = P()
        names_in, names_out = (C.c_char_p * 1)(input_name.encode()), (C.c_char_p * 1)(output_name.encode())
        try:
            self._call(RUN, [P, P, C.POINTER(C.c_char_p), C.POINTER(P), C.c_size_t,
                             C.POINTER(C.c_char_p), C.c_size_t, C.POINTER(P)],
                       session, None, names_in, C.byref(value), 1, names_out, 1, C.byref(out))
            info = P()
            self._call(GET_TENSOR_TYPE_AND_SHAPE, [P, C.POINTER(P)], out, C.byref(info))
            count = C.c_size_t()
            self._call(GET_DIMENSIONS_COUNT, [P, C.POINTER(C.c_size_t)], info, C.byref(count))
            dims = (C.c_int64 * count.value)()
            self._call(GET_DIMENSIONS, [P, C.POINTER(C.c_int64), C.c_size_t], info, dims, count.value)
            self._fn(RELEASE_TENSOR_INFO, None, [P])(info)
            data = P()
            self._call(GET_TENSOR_MUTABLE_DATA, [P, C.POINTER(P)], out, C.byref(data))
            n = int(np.prod(list(dims)))
            result = np.ctypeslib.as_array(C.cast(data, C.POINTER(C.c_float)), (n,)).copy()
            return result.reshape(list(dims))
        finally:
            self._fn(RELEASE_VALUE, None, [P])(value)
            self._fn(RELEASE_VALUE, None, [P])(out)
