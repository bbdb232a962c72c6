;;; demo.lsp -- draws a box & labels it <inside>
(defun c:demo (/ pt1 pt2 ang)
  (setq pt1 (getpoint "\nFirst corner: ")
        pt2 (getcorner pt1 "\nOther \"corner\": "))
  (setq ang (* pi 0.5) n 42 r -3.25e2)
  (command "_.RECTANG" pt1 pt2)
  ;| a block comment
     over two lines |;
  (princ (strcat "Done: " (itoa n) " > 0 & < 100"))
  (vla-get-activedocument (vlax-get-acad-object))
  (setq lst '(1 2.5 #\a))
	(princ)
)
