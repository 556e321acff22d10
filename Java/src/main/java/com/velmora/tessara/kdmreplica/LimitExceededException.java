package com.velmora.tessara.kdmreplica;

/**
 * An input past one of the process-wide limits ({@link Replica#setLimit}): a document, text,
 * attribute value, element depth or inflated binary larger than the limit allows. The message
 * names the input, the limit and its value, and how to raise it.
 */
public final class LimitExceededException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    LimitExceededException(String message, Throwable cause) {
        super(message, cause);
    }
}
