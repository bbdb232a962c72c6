;;; Main commands: draw a circle and report on it
;;; (the second line of the description is not shown)

(load "helpers")          ; beside this file, without the extension
(load "SHAPES.lsp")       ; in another folder, with the extension, in another case
(load "missing-file")     ; no source of the run

(defun c:Draw ( / pt)
  (setq pt (getpoint "\nCentre: "))
  (setq count 1)          ; not local: leaks
  (draw-circle pt 5.0)
  (helper-note "drawn")
  (area-of 5.0)
  (princ))

(defun c:Report ()
  (setq *error* report-error)
  (c:Draw)
  (a<b&c> 1))
