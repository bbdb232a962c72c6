;;; Helpers beside the main file

(defun helper-note (text / msg)
  (setq msg (strcat "note: " text))
  (princ msg))

(defun area-of (r)
  (* pi r r))
