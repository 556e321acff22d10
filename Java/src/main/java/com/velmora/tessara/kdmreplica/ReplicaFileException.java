package com.velmora.tessara.kdmreplica;

/**
 * A file that cannot be read or written: it does not exist, cannot be opened, is not a regular
 * file, or lies in a folder that does not exist. The message names the file and says why; the
 * cause, when there is one, is the platform's {@link java.io.IOException}.
 */
public final class ReplicaFileException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    ReplicaFileException(String message, Throwable cause) {
        super(message, cause);
    }
}
