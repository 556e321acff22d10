package com.velmora.tessara.kdmreplica;

/**
 * A value or identifier refused by the schema's rules: a text or binary longer than the
 * attribute's length, a reference outside the replica or its target classes or to a deleted
 * instance, a read-only attribute, an identifier already used in the model. The message names the
 * instance, the attribute and the offending value.
 */
public final class ValueRefusedException extends IllegalArgumentException {
    private static final long serialVersionUID = 1L;

    ValueRefusedException(String message) {
        super(message);
    }
}
