package com.velmora.tessara.kdmreplica;

/**
 * A name that names nothing: an attribute that the instance's class or a model's class does not
 * have. The message names the class and the unknown name.
 */
public final class UnknownNameException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    UnknownNameException(String message) {
        super(message);
    }
}
